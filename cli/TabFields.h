#pragma once
// Output lines whose fields are separated by tabs: a field must never carry a tab
// or a line break of its own, or a script would read the wrong columns.

#include <string>
#include <vector>

namespace norix::cli {

/// `text` with tab, line feed, carriage return and backslash written as \t, \n, \r and \\.
std::string EscapedField(const std::string& text);
/// The escaped fields joined by tabs.
std::string TabLine(const std::vector<std::string>& fields);

} // namespace norix::cli
