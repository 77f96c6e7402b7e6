#include "MedlineReader.h"

#include "ExportText.h"
#include "TextUtil.h"

namespace norix::server {

namespace {

/// The tag of a "TAG - value" line ("PMID- 1", "TI  - A title", "AU  -"), or empty.
std::string_view TagOf(std::string_view line) {
    if (line.size() < 5 || line[4] != '-' || (line.size() > 5 && line[5] != ' ')) return {};
    std::string_view tag = line.substr(0, 4);
    while (!tag.empty() && tag.back() == ' ')
        tag.remove_suffix(1);
    for (const char c : tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    return tag;
}

} // namespace

std::vector<TRawRecord> ReadMedline(const std::string& text) {
    std::vector<TRawRecord> out;
    bool afterBlank = true;
    bool continuable = false; // the line before was a tag line or its continuation
    ForEachLine(text, [&](int lineNo, std::string_view line) {
        if (Trim(line).empty()) {
            afterBlank = true;
            continuable = false;
            return;
        }
        const std::string_view tag = TagOf(line);
        if (tag.empty()) {
            if (continuable && line.substr(0, 6) == "      ") {
                std::string& value = out.back().fields.back().second;
                const std::string more = Trim(line);
                value += value.empty() ? more : " " + more;
            } else {
                continuable = false;
            }
            return;
        }
        // A record starts at its PMID, or after a blank line when it has none.
        if (out.empty() || tag == "PMID" || (afterBlank && !out.back().fields.empty())) {
            out.emplace_back();
            out.back().line = lineNo;
        }
        afterBlank = false;
        continuable = true;
        out.back().fields.emplace_back(std::string(tag), Trim(line.substr(5)));
    });
    return out;
}

} // namespace norix::server
