#include "MedlineReader.h"

#include "ExportStream.h"
#include "TextUtil.h"

#include <optional>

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

void ReadMedline(TExportStream& stream, const TRawSink& sink) {
    std::optional<TRawRecord> current;
    bool afterBlank = true;
    bool continuable = false; // the line before was a tag line or its continuation
    ForEachLine(stream, [&](int lineNo, std::string_view line) {
        if (Trim(line).empty()) {
            afterBlank = true;
            continuable = false;
            return;
        }
        const std::string_view tag = TagOf(line);
        if (tag.empty()) {
            if (continuable && line.substr(0, 6) == "      ") {
                std::string& value = current->fields.back().second;
                const std::string more = Trim(line);
                value += value.empty() ? more : " " + more;
            } else {
                continuable = false;
            }
            return;
        }
        // A record starts at its PMID, or after a blank line when it has none.
        if (!current || tag == "PMID" || (afterBlank && !current->fields.empty())) {
            if (current) sink(std::move(*current));
            current.emplace();
            current->line = lineNo;
        }
        afterBlank = false;
        continuable = true;
        current->fields.emplace_back(std::string(tag), Trim(line.substr(5)));
    });
    if (current) sink(std::move(*current));
}

} // namespace norix::server
