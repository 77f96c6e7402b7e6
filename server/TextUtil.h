#pragma once
// Small text helpers of the server: UTF-8 walking, case folding for search keys,
// XML escaping, form decoding and GB18030 conversion.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

/// Decodes one code point at `pos` and advances it; malformed bytes decode as U+FFFD, one byte each.
char32_t NextCodePoint(std::string_view text, size_t& pos);
/// Appends the UTF-8 form of `cp`.
void AppendUtf8(std::string& out, char32_t cp);
/// True for ideographs, kana and hangul: each is a token of its own.
bool IsCjk(char32_t cp);
/// Letters and digits of any script (full-width forms included).
bool IsWordChar(char32_t cp);
/// Case fold plus full-width ASCII to ASCII; used for every search key.
char32_t FoldChar(char32_t cp);
/// FoldChar over a whole text.
std::string FoldText(std::string_view text);
/// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
/// GB18030 bytes to UTF-8; empty when the bytes are not GB18030.
std::string Gb18030ToUtf8(std::string_view bytes);

/// Blanks and control characters removed at both ends.
std::string Trim(std::string_view text);
/// Splits at every occurrence of `sep`, keeping empty pieces.
std::vector<std::string> Split(std::string_view text, std::string_view sep);
/// Replaces every occurrence of `from` by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
/// Joins pieces with `sep`.
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

/// Escapes &, <, >, " for element text and attribute values; drops characters XML cannot hold.
std::string XmlEscape(std::string_view text);
/// CDATA section content: "]]>" split so that it cannot end the section early.
std::string CdataEscape(std::string_view text);

/// Decodes an application/x-www-form-urlencoded body; the first occurrence of a name wins.
/// Values stay raw bytes (the service decides on their code page).
std::map<std::string, std::string> ParseFormBody(std::string_view body);
/// Percent decoding with "+" as blank.
std::string FormDecode(std::string_view text);

/// Parses a signed decimal integer that fills the whole (trimmed) text.
bool ParseInt(std::string_view text, long long& value);

} // namespace norix::server
