/*
 * Converts UTF-16 bytes and damaged UTF-8 to UTF-8, writing U+FFFD wherever the input cannot stand
 * for a character.
 */
#include "ExportText.h"

#include "base/CodePage.h"

namespace norix::server {

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i) {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate without a low partner, or a
        // lone low one, becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    if (bytes.size() % 2) AppendUtf8(out, 0xFFFD); // a cut-off last unit
    return out;
}

std::string RepairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        AppendUtf8(out, NextCodePoint(text, pos));
    return out;
}

} // namespace norix::server
