/*
 * Backslash escaping keeps each field on one line with no tab of its own, and it can be undone: a
 * literal backslash is doubled, so "\t" in the text comes out as "\\t" and not as an escaped tab.
 */
#include "TabFields.h"

namespace norix::cli {

std::string EscapedField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string TabLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : "\t") + EscapedField(fields[i]);
    return line;
}

} // namespace norix::cli
