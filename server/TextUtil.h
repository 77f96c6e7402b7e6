#pragma once
// Small text helpers of the server: case folding for search keys, CDATA text and
// form decoding. UTF-8 walking, GB18030 conversion and XML escaping come from the
// text library the client shares, so that both treat malformed input alike.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/CodePage.h"
#include "base/XmlText.h"

namespace norix::server {

/// True for ideographs, kana and hangul: each is a token of its own.
bool IsCjk(char32_t cp);
/// Letters and digits of any script (full-width forms included).
bool IsWordChar(char32_t cp);
/// Case fold plus full-width ASCII to ASCII; used for every search key.
char32_t FoldChar(char32_t cp);
/// FoldChar over a whole text.
std::string FoldText(std::string_view text);

/// Blanks and control characters removed at both ends.
std::string Trim(std::string_view text);
/// Hash for maps keyed by strings that are looked up by a string_view, without making a string.
struct TStringViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
/// Equal but for the case of ASCII letters (tags, header tokens).
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
/// Trim without a copy: a view into `text`.
std::string_view TrimView(std::string_view text);
/// Splits at every occurrence of `sep`, keeping empty pieces.
std::vector<std::string> Split(std::string_view text, std::string_view sep);
/// Replaces every occurrence of `from` by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
/// Joins pieces with `sep`.
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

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
