/*
 * Splits CSV text into rows of cells in one pass. A single quoted flag switches between taking
 * characters literally and treating commas and line feeds as separators. Each row keeps the line
 * it starts on, counted across line breaks inside quotes.
 */
#include "CsvReader.h"

namespace norix::server {

TCsvTable ParseCsv(std::string_view text) {
    TCsvTable table;
    TCsvRow row;
    std::string cell;
    bool quoted = false, cellStarted = false;
    int line = 1, quoteLine = 0;
    row.line = 1;
    const auto endCell = [&] {
        row.cells.push_back(std::move(cell));
        cell.clear();
        cellStarted = false;
    };
    const auto endRow = [&] {
        // A row is kept only if it has a cell or one was begun, so a blank line adds nothing.
        // Input "a," gives ["a",""], because the comma marked a new cell as started.
        if (!row.cells.empty() || cellStarted) {
            endCell();
            table.rows.push_back(std::move(row));
        }
        row = TCsvRow();
        row.line = line + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        switch (c) {
        case '"':
            quoted = true;
            cellStarted = true;
            quoteLine = line;
            break;
        case ',':
            endCell();
            cellStarted = true; // a comma always opens another cell
            break;
        // Carriage returns outside quotes are dropped, so CRLF ends rows like LF. Inside quotes
        // they stay in the cell.
        case '\r':
            break;
        case '\n':
            endRow();
            ++line;
            break;
        default:
            cell += c;
            cellStarted = true;
            break;
        }
    }
    // The half-built row is not added; rows ended before the opening quote are returned.
    if (quoted) {
        table.unterminatedLine = quoteLine;
        return table;
    }
    endRow();
    return table;
}

} // namespace norix::server
