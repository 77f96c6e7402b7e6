#pragma once
// The text forms that travel to and from ClickHouse: string literals inside queries,
// TabSeparated fields of inserts and answers.

#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

/// A quoted string literal of ClickHouse SQL holding exactly the bytes of `value`. Every value
/// placed in a query goes through here: nothing in it can end the literal.
std::string SqlString(std::string_view value);
/// Appends one TabSeparated field holding exactly the bytes of `value`.
void AppendTsvField(std::string& out, std::string_view value);
/// The rows of a TabSeparated answer, fields unescaped.
std::vector<std::vector<std::string>> ParseTsv(std::string_view text);

} // namespace norix::server
