#include "WosTabReader.h"

#include "TextUtil.h"

namespace norix::server {

std::vector<TRawRecord> ReadWosTab(const std::string& text) {
    std::vector<TRawRecord> out;
    std::vector<std::string> header;
    int lineNo = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trim(line).empty()) continue;
        std::vector<std::string> cells = Split(line, "\t");
        if (header.empty()) {
            for (auto& cell : cells)
                header.push_back(Trim(cell));
            continue;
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
    }
    return out;
}

} // namespace norix::server
