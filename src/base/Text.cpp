/*
 * String helpers that work on bytes: only ASCII letters change case and only bytes up to 0x20
 * count as blank, so multi-byte UTF-8 or GB18030 sequences pass through untouched. ParseInt builds
 * on Trim, and the replacers and Split scan left to right with find.
 */
#include "base/Text.h"

#include <charconv>

namespace norix {

namespace {

// Taking unsigned char stops bytes of 0x80 and above, which a signed char would make negative,
// from counting as blank.
bool IsBlank(unsigned char c) {
    return c <= 0x20;
}

} // namespace

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    // e never passes b, so all-blank input ends with b == e and yields an empty string.
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<long long> ParseInt(std::string_view text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    // from_chars accepts a leading minus but not a plus, so a plus is skipped here; a lone +
    // leaves nothing to parse and fails.
    if (*b == '+') ++b;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(b, e, value);
    // ptr != e rejects trailing text such as 12a; a value beyond long long gives
    // result_out_of_range.
    if (ec != std::errc() || ptr != e) return std::nullopt;
    return value;
}

int ToIntDef(std::string_view text, int def) {
    auto v = ParseInt(text);
    // For example, 3000000000 parses as a long long but exceeds int, so def is returned.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return def;
    return static_cast<int>(*v);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Moving past the whole match prevents overlaps: aaa with aa replaced by b gives ba.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string lowerText = ToLowerAscii(text);
    std::string lowerFrom = ToLowerAscii(from);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = lowerText.find(lowerFrom, pos);
        if (hit == std::string::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Lowering keeps byte lengths, so offsets found in lowerText also hold in text, and
        // unmatched parts keep their original case.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(sep, pos);
        if (hit == std::string_view::npos) break;
        parts.emplace_back(text.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
    // The piece after the last separator is always added, so a,,b gives a, an empty piece, b, and
    // empty text gives one empty piece.
    parts.emplace_back(text.substr(pos));
    return parts;
}

} // namespace norix
