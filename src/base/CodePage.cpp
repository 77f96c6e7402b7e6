/*
 * Converts text between UTF-8 and GB18030 through iconv and checks, decodes and cuts UTF-8 by
 * hand. Input is first made well-formed, each bad byte becoming U+FFFD, so that iconv meets only
 * real characters; bytes iconv still refuses are replaced and skipped. When iconv cannot be
 * opened, the conversions fall back to returning the text in UTF-8.
 */
#include "base/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace norix {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kGbReplacement = "\x84\x31\xA4\x37"; // U+FFFD in GB18030

// Length of the well-formed sequence at `pos`, 0 when there is none.
size_t SequenceLength(std::string_view s, size_t pos, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(pos);
    size_t len = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (pos + len > s.size()) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // Rejects overlong forms, such as C0 80 decoding to 0, values above U+10FFFF and surrogates.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Every malformed byte replaced, so that iconv meets only characters.
std::string WellFormed(std::string_view text) {
    // Valid text is copied unchanged, which skips the per-character rebuild.
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t pos = 0; pos < text.size();)
        AppendUtf8(out, NextCodePoint(text, pos));
    return out;
}

class TIconv {
public:
    // On failure iconv_open returns (iconv_t)-1, which ok() tests; the destructor closes only a
    // handle that opened.
    TIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~TIconv() {
        if (ok()) iconv_close(m_cd);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `input`; `onBadByte` is called for each byte iconv refuses,
    // which is then skipped.
    template <typename OnBadByte> std::string convert(std::string_view input, OnBadByte onBadByte) {
        std::string out;
        // Iconv writes into a fixed buffer and each chunk is appended, so output of any length is
        // collected.
        out.reserve(input.size() * 3 / 2 + 8);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            // E2BIG only means the buffer filled; the loop drains it and goes on. Any other error,
            // including an incomplete sequence at the end, is treated as one bad byte.
            if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
            onBadByte(out);
            ++in, --inLeft;
            // Resets the shift state after skipping, so the next byte is read from a clean state.
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // Flushing with null input lets iconv write any closing sequence it still holds.
        iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

char32_t NextCodePoint(std::string_view text, size_t& pos) {
    char32_t cp = 0;
    const size_t len = SequenceLength(text, pos, cp);
    // Always advances at least one byte, so a loop over the text cannot stall on bad input.
    pos += len ? len : 1;
    return len ? cp : kReplacement;
}

// Writes the shortest UTF-8 form. For 0xE9: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    char32_t cp = 0;
    for (size_t pos = 0; pos < text.size();) {
        // Runs of ASCII, eight bytes at a time: most of an export is ASCII.
        while (pos + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            // Any byte with its high bit set ends the fast path; that byte is then checked as a
            // full sequence.
            if (word & 0x8080808080808080ULL) break;
            pos += 8;
        }
        if (pos == text.size()) break;
        const size_t len = SequenceLength(text, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Steps back over continuation bytes, so the cut lands at the start of a character and never
    // splits one.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string_view StripBom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return text.substr(3);
    return text;
}

std::string Utf8ToGb18030(std::string_view utf8) {
    if (utf8.empty()) return {};
    TIconv cd("GB18030", "UTF-8");
    // Without an iconv converter the UTF-8 input is returned unchanged, not converted.
    if (!cd.ok()) return std::string(utf8);
    return cd.convert(WellFormed(utf8), [](std::string& out) { out += kGbReplacement; });
}

std::string Gb18030ToUtf8(std::string_view gb) {
    if (gb.empty()) return {};
    TIconv cd("UTF-8", "GB18030");
    // Without an iconv converter the input is only made well-formed as UTF-8, so GB18030 bytes
    // turn into replacement characters.
    if (!cd.ok()) return WellFormed(gb);
    return cd.convert(gb, [](std::string& out) { AppendUtf8(out, kReplacement); });
}

} // namespace norix
