#include "WosTabReader.h"

#include "ExportText.h"
#include "TextUtil.h"

namespace norix::server {

std::vector<TRawRecord> ReadWosTab(const std::string& text) {
    std::vector<TRawRecord> out;
    std::vector<std::string> header;
    ForEachLine(text, [&](int lineNo, std::string_view line) {
        if (Trim(line).empty()) return;
        std::vector<std::string> cells = Split(line, "\t");
        if (header.empty()) {
            for (auto& cell : cells)
                header.push_back(Trim(cell));
            return;
        }
        TRawRecord r;
        r.line = lineNo;
        for (size_t i = 0; i < cells.size() && i < header.size(); ++i) {
            if (header[i] == "AU" || header[i] == "AF") {
                for (const auto& name : Split(cells[i], "; "))
                    r.fields.emplace_back(header[i], Trim(name));
            } else {
                r.fields.emplace_back(header[i], Trim(cells[i]));
            }
        }
        out.push_back(std::move(r));
    });
    return out;
}

} // namespace norix::server
