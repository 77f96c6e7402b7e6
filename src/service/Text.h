#pragma once
// Small text helpers shared by every part of the core. Text inside the program
// is UTF-8; the files kept in the program's code page are GB18030 on disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// UTF-8 -> GB18030 and back. Never replaces a character by a question mark:
/// GB18030 covers all of Unicode. Invalid input bytes are kept as they are.
std::string Utf8ToGb18030(std::string_view utf8);
std::string Gb18030ToUtf8(std::string_view gb);

/// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view text);

/// Drops a leading UTF-8 byte-order mark.
std::string_view StripBom(std::string_view text);

} // namespace norix
