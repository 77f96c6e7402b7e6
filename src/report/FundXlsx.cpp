/*
 * Turns a list of fund sheets into an .xlsx workbook through libxlsxwriter. SaveFundWorkbook makes
 * a temporary file beside the target, opens a workbook on it and builds the four shared cell
 * formats. It then hands each sheet to WriteSheet, which writes column widths, merged ranges, the
 * remaining plain cells and finally the line charts. Sheet coordinates are 1-based and are turned
 * 0-based only at the library calls. The temporary file takes the target's name only after the
 * workbook has been closed without error, and every failure path removes it.
 */
#include "report/FundXlsx.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace norix {

namespace {

/// The four cell formats the fund sheets use: plain or bordered, left as is or centred.
class TFormats {
public:
    // Bit 0 of the index means bordered and bit 1 means centred, so index 3 is bordered and
    // centred. The formats belong to `book` and live until workbook_close.
    explicit TFormats(lxw_workbook* book) {
        for (int i = 0; i < 4; ++i) {
            lxw_format* f = workbook_add_format(book);
            if (i & 1) format_set_border(f, LXW_BORDER_THIN);
            if (i & 2) {
                format_set_align(f, LXW_ALIGN_CENTER);
                format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            }
            m_formats[i] = f;
        }
    }
    // Uses the same bit layout as the constructor: bordered but not centred gives index 1.
    lxw_format* get(bool bordered, bool centred) const {
        return m_formats[(bordered ? 1 : 0) | (centred ? 2 : 0)];
    }

private:
    lxw_format* m_formats[4] = {};
};

// Sheet rows count from 1 and the library's from 0, so row 1 becomes 0.
lxw_row_t Row(int row) {
    return static_cast<lxw_row_t>(row - 1);
}
lxw_col_t Col(int col) {
    return static_cast<lxw_col_t>(col - 1);
}

// A missing value still writes a blank cell, so the cell's border format shows.
void WriteCell(lxw_worksheet* ws, int row, int col, const TCellValue* value, lxw_format* format) {
    if (!value)
        worksheet_write_blank(ws, Row(row), Col(col), format);
    else if (value->isNumber)
        worksheet_write_number(ws, Row(row), Col(col), static_cast<double>(value->number), format);
    else
        worksheet_write_string(ws, Row(row), Col(col), value->text.c_str(), format);
}

// Takes the value and the border choice from the range's top-left cell and always centres it.
// worksheet_merge_range only takes text, so a number is merged as "" and then written over the
// first cell with the same format.
void WriteMerged(lxw_worksheet* ws, const TFundSheet& sheet, const TFormats& formats, const TCellRange& r) {
    lxw_format* format = formats.get(sheet.isBordered(r.firstRow, r.firstCol), true);
    const auto it = sheet.cells().find({r.firstRow, r.firstCol});
    const TCellValue* value = it == sheet.cells().end() ? nullptr : &it->second;
    worksheet_merge_range(ws, Row(r.firstRow), Col(r.firstCol), Row(r.lastRow), Col(r.lastCol),
                          value && !value->isNumber ? value->text.c_str() : "", format);
    if (value && value->isNumber) WriteCell(ws, r.firstRow, r.firstCol, value, format);
}

// Scans every merged range for each cell it is asked about.
bool InMerged(const TFundSheet& sheet, int row, int col) {
    for (const TCellRange& r : sheet.merged())
        if (r.contains(row, col)) return true;
    return false;
}

/// Every cell that holds a value or a border, outside merged ranges.
std::set<std::pair<int, int>> PlainCells(const TFundSheet& sheet) {
    // The set orders cells by row, then column, and holds a cell only once when it has both a
    // value and a border.
    std::set<std::pair<int, int>> cells;
    for (const auto& [pos, value] : sheet.cells())
        cells.insert(pos);
    for (const TCellRange& r : sheet.bordered())
        for (int row = r.firstRow; row <= r.lastRow; ++row)
            for (int col = r.firstCol; col <= r.lastCol; ++col)
                cells.insert({row, col});
    // Cells inside merged ranges were already written by WriteMerged; writing them again would
    // overwrite the merged cell.
    std::erase_if(cells, [&](const auto& pos) { return InMerged(sheet, pos.first, pos.second); });
    return cells;
}

// All series share one category row and span the same columns. Each series takes one row of values
// and its name from a single cell. Every reference uses the sheet's name, so the chart reads from
// this sheet.
void AddChart(lxw_workbook* book, lxw_worksheet* ws, const TFundSheet& sheet, const TSheetLineChart& c) {
    lxw_chart* chart = workbook_add_chart(book, LXW_CHART_LINE);
    chart_title_set_name(chart, c.title.c_str());
    const char* name = sheet.name().c_str();
    for (const auto& [row, nameCell] : c.series) {
        lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(s, name, Row(c.categoryRow), Col(c.firstCol), Row(c.categoryRow),
                                    Col(c.lastCol));
        chart_series_set_values(s, name, Row(row), Col(c.firstCol), Row(row), Col(c.lastCol));
        chart_series_set_name_range(s, name, Row(nameCell.first), Col(nameCell.second));
        chart_series_set_marker_type(s, LXW_CHART_MARKER_AUTOMATIC);
    }
    worksheet_insert_chart(ws, Row(c.row), Col(c.col), chart);
}

// The order is widths, merged ranges, plain cells, then charts.
void WriteSheet(lxw_workbook* book, const TFundSheet& sheet, const TFormats& formats) {
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name().c_str());
    for (const auto& [col, width] : sheet.widths())
        worksheet_set_column(ws, Col(col), Col(col), width, nullptr);
    for (const TCellRange& r : sheet.merged())
        WriteMerged(ws, sheet, formats, r);
    for (const auto& [row, col] : PlainCells(sheet)) {
        const auto it = sheet.cells().find({row, col});
        WriteCell(ws, row, col, it == sheet.cells().end() ? nullptr : &it->second,
                  formats.get(sheet.isBordered(row, col), false));
    }
    for (const TSheetLineChart& chart : sheet.charts())
        AddChart(book, ws, sheet, chart);
}

// `error` may be null; the reason is then dropped.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

bool SaveFundWorkbook(const std::vector<TFundSheet>& sheets, const std::string& path, std::string* error) {
    // The temporary name sits in the same folder as `path`. mkstemp fills in the X's in place,
    // which is why it is given the string's writable buffer.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    // A workbook is for others to read too, not private like the temporary name.
    fchmod(fd, 0644);
    ::close(fd);
    // The descriptor is already closed, and libxlsxwriter opens the temporary file again by its
    // name.
    lxw_workbook* book = workbook_new(temp.c_str());
    if (!book) {
        ::unlink(temp.c_str());
        return Fail(error, "cannot write " + path);
    }
    const TFormats formats(book);
    for (const TFundSheet& sheet : sheets)
        WriteSheet(book, sheet, formats);
    // workbook_close writes the whole file and frees the book together with its formats.
    const lxw_error written = workbook_close(book);
    if (written != LXW_NO_ERROR) {
        ::unlink(temp.c_str());
        return Fail(error, "cannot write " + path + ": " + lxw_strerror(written));
    }
    // The target is replaced only at this point, so a failure at any earlier step leaves an
    // existing file as it was.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink can overwrite it.
        const int err = errno;
        ::unlink(temp.c_str());
        return Fail(error, "cannot replace " + path + ": " + std::strerror(err));
    }
    return true;
}

} // namespace norix
