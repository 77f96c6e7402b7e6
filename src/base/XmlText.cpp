/*
 * Escapes UTF-8 text for XML one code point at a time. NextCodePoint advances pos on each step,
 * the four specials become entity references, and other kept code points are written back as
 * UTF-8.
 */
#include "base/XmlText.h"

#include "base/CodePage.h"

namespace norix {

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = NextCodePoint(text, pos);
        switch (cp) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 cannot carry most control characters, not even as references.
            if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') break;
            AppendUtf8(out, cp);
        }
    }
    return out;
}

} // namespace norix
