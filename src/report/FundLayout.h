#pragma once
// Where the fund workbooks put what: the hot-word workbook's sheets "逐年分析" and
// "累计分析", and the trend workbook's table of derived rows with its chart.

#include <string>
#include <vector>

#include "report/FundSheet.h"
#include "report/FundTrend.h"

namespace norix {

struct TBatchModal;

/// The hot-word lists of one request: one answer per year of the span, then the span's.
struct THotWordAnswers {
    std::vector<std::string> years;
    std::string span;
};

/// The hot-word workbook's two sheets.
std::vector<TFundSheet> HotWordSheets(const TBatchModal& request, const THotWordAnswers& answers);
/// The trend workbook's sheet: four rows per word and a line chart of the cumulative index.
TFundSheet TrendSheet(const TBatchModal& request, const std::vector<TTrendWord>& words);

} // namespace norix
