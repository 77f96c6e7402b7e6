#pragma once
// A CSV reader after RFC 4180: fields separated by commas, quoted fields with doubled quotes,
// commas and line breaks inside quotes.

#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

struct TCsvRow {
    int line = 0; ///< line where the row starts (from 1)
    std::vector<std::string> cells;
};

struct TCsvTable {
    std::vector<TCsvRow> rows;
    /// Line of a quoted field that never ends (the rest of the text is not read), else 0.
    int unterminatedLine = 0;
};

/// Parses all rows; blank lines are skipped.
TCsvTable ParseCsv(std::string_view text);

} // namespace norix::server
