#pragma once
// The chart page of the trend workbook: the chart data "data.xml" in the
// program's code page, the same data as the script "data.js" that our page
// "data.html" loads (a page opened from disk may load a sibling script but not
// read a sibling XML file), and the supplied page files copied beside them.

#include <string>
#include <vector>

#include "report/FundTrend.h"

namespace norix {

/// Files copied from the application's "Html" folder, as (source, target) names.
struct TChartPageCopy {
    const char* source;
    const char* target;
};
inline constexpr TChartPageCopy kChartPageCopies[] = {{"data.html", "data.html"},
                                                      {"chart.min.js", "chart.min.js"}};

/// The lines of the chart data: caption, categories (one per year of the span),
/// one dataset of cumulative indexes per word.
std::vector<std::string> ChartDataLines(const std::vector<TTrendWord>& words, int beginYear, int endYear);
/// "data.xml": the lines in GB18030, each ended by CR LF.
std::string ChartDataXml(const std::vector<TTrendWord>& words, int beginYear, int endYear);
/// "data.js": the same chart as a script that sets `norixChart` (UTF-8).
std::string ChartDataScript(const std::vector<TTrendWord>& words, int beginYear, int endYear);

/// What writing the chart page did.
struct TChartPageResult {
    bool ok = false;
    std::string error;
    /// Files copied or written, in that order.
    std::vector<std::string> written;
    /// The page to open.
    std::string page;
};

/// Copies the supplied files from `htmlFolder` into `folder` where they are not there
/// yet, then writes "data.xml" and "data.js" there. Both folders end with "/".
TChartPageResult WriteChartPage(const std::string& htmlFolder, const std::string& folder,
                                const std::vector<TTrendWord>& words, int beginYear, int endYear);

} // namespace norix
