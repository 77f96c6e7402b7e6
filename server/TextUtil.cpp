/*
 * Character tests and case folding for search tokens and keys, plus small string helpers for
 * trimming, splitting, CDATA text, form bodies and integers. FoldText walks UTF-8 with the shared
 * NextCodePoint and AppendUtf8 and folds each code point with FoldChar. ParseFormBody combines
 * Split, Trim and FormDecode.
 */
#include "TextUtil.h"

#include <unicode/uchar.h>

#include <charconv>

namespace norix::server {

// The ranges are closed. Anything outside them is not CJK, including CJK punctuation such as
// U+3001.
bool IsCjk(char32_t cp) {
    return (cp >= 0x3040 && cp <= 0x30FF)       // kana
           || (cp >= 0x3400 && cp <= 0x4DBF)    // extension A
           || (cp >= 0x4E00 && cp <= 0x9FFF)    // unified ideographs
           || (cp >= 0xAC00 && cp <= 0xD7AF)    // hangul syllables
           || (cp >= 0xF900 && cp <= 0xFAFF)    // compatibility ideographs
           || (cp >= 0x20000 && cp <= 0x3134F); // extensions B..G
}

bool IsWordChar(char32_t cp) {
    // ASCII is decided by hand, so underscore and punctuation never count; other code points
    // follow ICU's letter-or-digit test.
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return u_isalnum(static_cast<UChar32>(cp)) != 0;
}

char32_t FoldChar(char32_t cp) {
    // Full-width ASCII U+FF01..U+FF5E shifts down by 0xFEE0 before the ASCII lowering below, so
    // U+FF21 becomes 0x41 and then 'a'.
    if (cp >= 0xFF01 && cp <= 0xFF5E)
        cp -= 0xFEE0; // full-width ASCII
    else if (cp == 0x3000)
        cp = ' ';
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

std::string FoldText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        AppendUtf8(out, FoldChar(NextCodePoint(text, pos)));
    return out;
}

static bool IsTrimmed(unsigned char c) {
    // Every byte up to and including the blank counts, control characters too. The cast to
    // unsigned keeps UTF-8 bytes of 0x80 and above from ever being trimmed.
    return c <= ' ';
}

std::string_view TrimView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && IsTrimmed(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        // n separators yield n+1 pieces. For example, "a,,b" split at "," gives "a", "" and "b",
        // and a text without the separator gives one piece.
        const size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skipping past the inserted text keeps it from being searched again, so replacing "a" by
        // "aa" ends after one pass.
        pos += to.size();
    }
    return text;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string CdataEscape(std::string_view text) {
    // The client reads a section up to the first "]]", so no name may carry one.
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = NextCodePoint(text, pos);
        if (cp < 0x20 && cp != '\t') continue;
        // A ']' that would follow a ']' already written is dropped, so "a]]>b" comes out as
        // "a]>b". Control characters other than tab were dropped just above.
        if (cp == ']' && !out.empty() && out.back() == ']') continue;
        AppendUtf8(out, cp);
    }
    return out;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // A '%' decodes only when two hex digits follow: "%41" gives 'A', while "%zz" or a
            // "%4" at the end is copied unchanged.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> ParseFormBody(std::string_view body) {
    std::map<std::string, std::string> fields;
    for (const std::string& pair : Split(body, "&")) {
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        // Only the name is trimmed, and before decoding. A piece without '=' becomes a name with
        // an empty value, and emplace keeps the first value of a repeated name.
        const std::string name = FormDecode(Trim(pair.substr(0, eq)));
        const std::string value = eq == std::string::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        fields.emplace(name, value);
    }
    return fields;
}

bool ParseInt(std::string_view text, long long& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    // from_chars accepts '-' but not '+', so one leading '+' is skipped. Out-of-range values and
    // trailing characters, as in "12a", return false.
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
    return ec == std::errc() && ptr == t.data() + t.size();
}

} // namespace norix::server
