#pragma once
// One sheet of a fund workbook as the program lays it out: cell values, column
// widths, merged and centred ranges, bordered ranges and line charts. Rows and
// columns count from 1, as the sheet shows them; the writer turns the sheet into
// a file.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace norix {

/// A rectangle of cells, corners included.
struct TCellRange {
    int firstRow = 1, firstCol = 1, lastRow = 1, lastCol = 1;
    bool contains(int row, int col) const {
        return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
    }
};

/// A cell's value: text, or a whole number when `isNumber`.
struct TCellValue {
    bool isNumber = false;
    std::string text;
    long long number = 0;
};

/// A line chart whose categories are a row of cells and whose series are rows of
/// the same columns, each named by a cell.
struct TSheetLineChart {
    std::string title;
    int categoryRow = 1;
    int firstCol = 1, lastCol = 1;
    /// (row of the values, cell of the series name)
    std::vector<std::pair<int, std::pair<int, int>>> series;
    /// Top left cell of the chart.
    int row = 1, col = 1;
};

class TFundSheet {
public:
    explicit TFundSheet(std::string name) : m_name(std::move(name)) {}

    void setText(int row, int col, std::string text);
    void setNumber(int row, int col, long long number);
    void setWidth(int col, double width) { m_widths[col] = width; }
    /// Merges the range into one cell whose content is centred both ways.
    void mergeCentred(const TCellRange& range) { m_merged.push_back(range); }
    /// Thin continuous borders on every cell edge of the range.
    void addBorders(const TCellRange& range) { m_bordered.push_back(range); }
    void addChart(TSheetLineChart chart) { m_charts.push_back(std::move(chart)); }

    const std::string& name() const { return m_name; }
    /// Values by (row, column).
    const std::map<std::pair<int, int>, TCellValue>& cells() const { return m_cells; }
    const std::map<int, double>& widths() const { return m_widths; }
    const std::vector<TCellRange>& merged() const { return m_merged; }
    const std::vector<TCellRange>& bordered() const { return m_bordered; }
    const std::vector<TSheetLineChart>& charts() const { return m_charts; }
    /// Whether (row, col) lies in a bordered range.
    bool isBordered(int row, int col) const;

private:
    std::string m_name;
    std::map<std::pair<int, int>, TCellValue> m_cells;
    std::map<int, double> m_widths;
    std::vector<TCellRange> m_merged;
    std::vector<TCellRange> m_bordered;
    std::vector<TSheetLineChart> m_charts;
};

} // namespace norix
