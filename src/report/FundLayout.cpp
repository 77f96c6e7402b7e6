/*
 * Lays out the fund workbooks on TFundSheet. The hot-word workbook gets a yearly sheet with one
 * table per year side by side, plus a span sheet with a single table; both share header rows 1 to
 * 4 and start their tables at row 6. The trend workbook gets four derived rows per word and a line
 * chart of the cumulative rows.
 */
#include "report/FundLayout.h"

#include "base/Text.h"
#include "report/BatchModal.h"

namespace norix {

namespace {

/// Sheet 1 is bordered to this column whatever the span: room for 20 year blocks.
constexpr int kYearBorderLastCol = 79; // CA
constexpr int kTableRow = 6;

void WriteHeader(TFundSheet& sheet, const TBatchModal& request) {
    const std::pair<const char*, const std::string*> rows[] = {{"基金名称：", &request.JjName},
                                                               {"主 题 词：", &request.ZtName},
                                                               {"机构名称：", &request.JgName},
                                                               {"学    科：", &request.XkName}};
    int row = 1;
    for (const auto& [label, value] : rows) {
        sheet.setText(row, 1, label);
        sheet.setText(row++, 2, *value);
    }
}

void SetNumberOrText(TFundSheet& sheet, int row, int col, const std::string& text) {
    // A value that parses as a whole number is stored as a number; anything else is stored as
    // text.
    if (const std::optional<long long> n = ParseInt(text))
        sheet.setNumber(row, col, *n);
    else
        sheet.setText(row, col, text);
}

void WriteHotWordTable(TFundSheet& sheet, const std::string& answer, const std::string& label, int row,
                       int col) {
    // A blank answer leaves the table empty, while the caller's merge and borders for it still
    // apply.
    if (Trim(answer).empty()) return;
    sheet.setText(row, col, label + "年");
    sheet.setText(row + 1, col, "序号");
    sheet.setText(row + 1, col + 1, "科研热词");
    sheet.setText(row + 1, col + 2, "推荐指数");
    sheet.setWidth(col, 10);
    sheet.setWidth(col + 1, 22);
    int r = row + 2;
    for (const THotWord& word : ReadHotWords(answer)) {
        // Serial numbers start at 1: the first entry sits at row + 2, so r - row - 1 is 1.
        sheet.setNumber(r, col, r - row - 1);
        sheet.setText(r, col + 1, word.key);
        SetNumberOrText(sheet, r, col + 2, word.value);
        ++r;
    }
}

std::string SpanText(const TBatchModal& request) {
    return std::to_string(request.BeginYear) + "-" + std::to_string(request.EndYear);
}

void WriteWordRows(TFundSheet& sheet, const TTrendWord& word, int row) {
    static const char* const kRowNames[] = {"推荐指数", "累计指数", "年度增长率", "累计增长率"};
    sheet.mergeCentred({row, 1, row + 3, 1});
    sheet.setText(row, 1, word.word);
    for (int i = 0; i < 4; ++i)
        sheet.setText(row + i, 2, kRowNames[i]);
    const TTrendRows rows = DeriveTrendRows(word.index);
    for (size_t k = 0; k < rows.index.size(); ++k) {
        const int col = 3 + static_cast<int>(k);
        sheet.setNumber(row, col, rows.index[k]);
        sheet.setNumber(row + 1, col, rows.cumulative[k]);
        // Rate cells stay blank where the rate is empty, that is, for the first year and after a
        // zero.
        if (!rows.annualRate[k].empty()) sheet.setText(row + 2, col, rows.annualRate[k]);
        if (!rows.cumulativeRate[k].empty()) sheet.setText(row + 3, col, rows.cumulativeRate[k]);
    }
}

} // namespace

std::vector<TFundSheet> HotWordSheets(const TBatchModal& request, const THotWordAnswers& answers) {
    std::vector<TFundSheet> sheets{TFundSheet("逐年分析"), TFundSheet("累计分析")};
    TFundSheet& yearly = sheets[0];
    TFundSheet& span = sheets[1];
    WriteHeader(yearly, request);
    WriteHeader(span, request);
    span.setText(5, 1, "时    间：");
    span.setText(5, 2, SpanText(request));
    for (size_t k = 0; k < answers.years.size(); ++k) {
        // Each year's block takes three columns plus a spare one, so year k starts at column 1 +
        // 4k. The twentieth block (k = 19) ends at column 79, the fixed border limit.
        const int col = 1 + 4 * static_cast<int>(k);
        yearly.mergeCentred({kTableRow, col, kTableRow, col + 2});
        WriteHotWordTable(yearly, answers.years[k], std::to_string(request.BeginYear + static_cast<int>(k)),
                          kTableRow, col);
    }
    WriteHotWordTable(span, answers.span, SpanText(request), kTableRow, 1);
    // Row 6 holds the label and row 7 the headings, so ItemCount entries end at row ItemCount + 7.
    const int lastRow = request.ItemCount + 7;
    yearly.addBorders({kTableRow, 1, lastRow, kYearBorderLastCol});
    span.addBorders({kTableRow, 1, lastRow, 3});
    return sheets;
}

TFundSheet TrendSheet(const TBatchModal& request, const std::vector<TTrendWord>& words) {
    TFundSheet sheet("Sheet1");
    const int years = request.EndYear - request.BeginYear + 1;
    sheet.setText(1, 1, "科研热词");
    sheet.setText(1, 2, "分析类型");
    for (int k = 0; k < years; ++k)
        sheet.setNumber(1, 3 + k, request.BeginYear + k);
    sheet.setWidth(2, 10);
    TSheetLineChart chart{kFundChartCaption, 1, 3, 2 + years, {}, 0, 1};
    int row = 2;
    for (const TTrendWord& word : words) {
        WriteWordRows(sheet, word, row);
        // The series takes the word's cumulative row (the second of its four) and is named by the
        // word's cell.
        chart.series.push_back({row + 1, {row, 1}});
        row += 4;
    }
    sheet.addBorders({1, 1, row - 1, 2 + years});
    // Two words over three years fill rows 2 to 9, so row is 10 and the chart's top left goes to
    // row 11, one blank row below the table.
    chart.row = row + 1;
    if (!words.empty()) sheet.addChart(std::move(chart));
    return sheet;
}

} // namespace norix
