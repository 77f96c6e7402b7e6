/*
 * Stores cell values in a map keyed by (row, column) and answers border queries by scanning the
 * bordered ranges.
 */
#include "report/FundSheet.h"

#include <algorithm>

namespace norix {

void TFundSheet::setText(int row, int col, std::string text) {
    // operator[] creates the cell when absent; a later write overwrites it, and isNumber decides
    // which value counts.
    TCellValue& cell = m_cells[{row, col}];
    cell.isNumber = false;
    cell.text = std::move(text);
}

void TFundSheet::setNumber(int row, int col, long long number) {
    TCellValue& cell = m_cells[{row, col}];
    cell.isNumber = true;
    cell.number = number;
}

bool TFundSheet::isBordered(int row, int col) const {
    return std::any_of(m_bordered.begin(), m_bordered.end(),
                       [&](const TCellRange& r) { return r.contains(row, col); });
}

} // namespace norix
