#include "ExportText.h"

#include "base/CodePage.h"

namespace norix::server {

namespace {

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

/// Malformed bytes become U+FFFD, one per byte. bibutils steps over a multi-byte sequence by its
/// first byte alone: a cut-off sequence at a value's end made it read past the value's end.
std::string RepairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        AppendUtf8(out, NextCodePoint(text, pos));
    return out;
}

} // namespace

TExportText DecodeExport(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return {TExportEncoding::Utf16, Utf16ToUtf8(bytes.substr(2), false), {}};
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return {TExportEncoding::Utf16, Utf16ToUtf8(bytes.substr(2), true), {}};
    const std::string_view unmarked = StripBom(bytes);
    if (IsValidUtf8(unmarked)) return {TExportEncoding::Utf8, {}, unmarked};
    // The mark says UTF-8 even where a byte is not: the text is kept, its bad bytes replaced.
    if (unmarked.size() < bytes.size()) return {TExportEncoding::Utf8, RepairedUtf8(unmarked), {}};
    return {TExportEncoding::Gb18030, Gb18030ToUtf8(bytes), {}};
}

} // namespace norix::server
