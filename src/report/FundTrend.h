#pragma once
// What the fund workbooks read from the service's answers, and the values the
// program derives from a trend word's yearly recommendation index.

#include <string>
#include <string_view>
#include <vector>

namespace norix {

/// Caption of the cumulative-index chart, in the workbook and on the chart page.
inline constexpr const char* kFundChartCaption = "科研热词逐年累计趋势分析图";

/// One entry of a hot-word list, texts as the answer gives them.
struct THotWord {
    std::string key;
    std::string value;
};

/// A trend word and its recommendation index for each year of the span, in order.
struct TTrendWord {
    std::string word;
    std::vector<long long> index;
};

/// The rows the trend workbook shows for one word, one entry per year.
struct TTrendRows {
    std::vector<long long> index;
    std::vector<long long> cumulative;
    /// Percentages with two decimals; empty for the first year and after a zero.
    std::vector<std::string> annualRate;
    std::vector<std::string> cumulativeRate;
};

/// The children of the answer's root in rank order, each with its "Key" and "Value";
/// nothing when the answer is empty after trimming or is no XML document.
std::vector<THotWord> ReadHotWords(std::string_view answer);
/// The words of a trend answer with `years` indexes each, read by position. Nothing
/// when the answer is empty after trimming; throws TConvertError when an index is
/// missing or not a whole number, or the answer is no XML document.
std::vector<TTrendWord> ReadTrendAnswer(std::string_view answer, size_t years);

/// (now − before) / before × 100 as "0.00" text; empty when `before` is 0.
std::string GrowthRate(long long before, long long now);
/// The four rows of one word.
TTrendRows DeriveTrendRows(const std::vector<long long>& index);

} // namespace norix
