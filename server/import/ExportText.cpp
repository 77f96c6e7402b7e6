#include "ExportText.h"

#include "common/CodePage.h"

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

} // namespace

TExportText DecodeExport(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return {TExportEncoding::Utf16, Utf16ToUtf8(bytes.substr(2), false), {}};
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return {TExportEncoding::Utf16, Utf16ToUtf8(bytes.substr(2), true), {}};
    const std::string_view unmarked = StripBom(bytes);
    if (unmarked.size() < bytes.size() || IsValidUtf8(bytes)) return {TExportEncoding::Utf8, {}, unmarked};
    return {TExportEncoding::Gb18030, Gb18030ToUtf8(bytes), {}};
}

} // namespace norix::server
