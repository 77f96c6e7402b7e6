#pragma once
// Small text helpers shared by every part of the core. Text inside the program
// is UTF-8; the files kept in the program's code page are GB18030 on disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Code-page conversion and UTF-8 checks are shared with norix-server.
#include "base/CodePage.h"

namespace norix {

/// Removes leading and trailing blanks and control characters (bytes <= 0x20).
std::string Trim(std::string_view text);

/// ASCII lower case; other bytes are left as they are.
std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

/// Integer conversion of trimmed text: nullopt when the text is empty, not a
/// decimal number (optional sign) or out of range.
std::optional<long long> ParseInt(std::string_view text);
/// ParseInt with a default, the rule every integer setting and answer field uses.
int ToIntDef(std::string_view text, int def);

/// Replaces every occurrence of `from` (non-empty) by `to`, left to right, without overlaps.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
/// Same, comparing ASCII letters without regard to case.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

/// Splits at every occurrence of `sep`; always returns at least one piece.
std::vector<std::string> Split(std::string_view text, std::string_view sep);

} // namespace norix
