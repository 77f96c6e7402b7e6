/*
 * Supplies the string helpers the core shares: trimming, ASCII case folding, integer parsing,
 * replacing, splitting, conversion between UTF-8 and GB18030 through iconv, and UTF-8 validation.
 * Conversion and validation each rest on a private helper in the anonymous namespace; the other
 * functions stand alone.
 */
#include "service/Text.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <mutex>

namespace norix {

namespace {

bool IsBlank(unsigned char c) {
    // Every control byte counts as blank; bytes of multi-byte characters are all 0x80 or above and
    // are never trimmed.
    return c <= 0x20;
}

// Converts with iconv; a byte that cannot be converted is copied through so that
// nothing is lost or replaced.
std::string Convert(std::string_view input, const char* to, const char* from) {
    std::string out;
    if (input.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    // When iconv cannot open the pair of encodings, the input is returned unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    // Reserved for growth, since a GB18030 character of two bytes can take three in UTF-8.
    out.reserve(input.size() * 3 / 2 + 8);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv moves `in` and `outPtr` forward past what it converted, so the appended span is
        // exactly the new output.
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (rc == static_cast<size_t>(-1)) {
            // E2BIG only means the 4096-byte buffer is full; it was just flushed, so the loop goes
            // on from the same input position.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: keep the offending byte and go on after it.
            out.push_back(*in);
            ++in;
            --inLeft;
            // Resets the shift state so that the next byte starts a fresh conversion.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // With a null input, iconv writes any final shift sequence, which is then flushed.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    iconv_close(cd);
    return out;
}

// Length of the UTF-8 sequence starting at text[i], 1 for a stray byte.
size_t Utf8SeqLen(std::string_view text, size_t i) {
    unsigned char c = text[i];
    // Example: lead 0xE4 has 0xE4 >> 4 == 14, so three bytes; a continuation byte 0x80-0xBF as a
    // lead gives 1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short by the end of the text counts as one stray byte.
    if (i + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Whether a sequence that Utf8SeqLen accepted is a well-formed character: no
// overlong form, no surrogate, nothing past U+10FFFF. GB18030 text often has
// byte pairs shaped like overlong or surrogate sequences, so this decides
// whether a file is read as UTF-8.
bool IsShortestForm(std::string_view seq) {
    const auto lead = static_cast<unsigned char>(seq[0]);
    const auto next = seq.size() > 1 ? static_cast<unsigned char>(seq[1]) : 0;
    switch (seq.size()) {
    case 2:
        // Leads 0xC0 and 0xC1 can only encode code points below 0x80, an overlong form.
        return lead >= 0xC2;
    case 3:
        // E0 followed by less than 0xA0 is overlong; ED followed by 0xA0 or more encodes a
        // surrogate U+D800 to U+DFFF.
        return !(lead == 0xE0 && next < 0xA0) && !(lead == 0xED && next >= 0xA0);
    case 4:
        // F0 followed by less than 0x90 is overlong; F4 followed by 0x90 or more, or any lead F5
        // to F7, is past U+10FFFF.
        return !(lead == 0xF0 && next < 0x90) && (lead < 0xF4 || (lead == 0xF4 && next < 0x90));
    default:
        return true;
    }
}

} // namespace

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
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
    // from_chars does not accept a leading '+', so it is skipped here; a '-' is left for
    // from_chars.
    if (*b == '+') ++b;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(b, e, value);
    // Trailing characters leave ptr short of e and are rejected; an out-of-range value sets ec.
    // Example: " +42 " gives 42, "42x" gives nullopt.
    if (ec != std::errc() || ptr != e) return std::nullopt;
    return value;
}

int ToIntDef(std::string_view text, int def) {
    auto v = ParseInt(text);
    // Example: "3000000000" parses but exceeds INT32_MAX, so `def` is returned.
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
        // The search resumes after the match, so "aaa" with from "aa" and to "X" gives "Xa".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    // ASCII lowering keeps every byte in place, so positions found in the lowered copy index the
    // original text.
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
    // The tail is always added, so "a,,b" split at "," gives "a", "" and "b", and "" gives one
    // empty piece.
    parts.emplace_back(text.substr(pos));
    return parts;
}

std::string Utf8ToGb18030(std::string_view utf8) {
    return Convert(utf8, "GB18030", "UTF-8");
}

std::string Gb18030ToUtf8(std::string_view gb) {
    return Convert(gb, "UTF-8", "GB18030");
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8SeqLen(text, i);
        // A byte of 0x80 or more that starts no valid sequence makes the text invalid; plain ASCII
        // always passes.
        if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        if (!IsShortestForm(text.substr(i, n))) return false;
        i += n;
    }
    return true;
}

std::string_view StripBom(std::string_view text) {
    // The three bytes EF BB BF are the UTF-8 encoding of U+FEFF.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return text.substr(3);
    return text;
}

} // namespace norix
