#include "WosTabReader.h"

#include "ExportStream.h"
#include "TextUtil.h"

#include <string>
#include <vector>

namespace norix::server {

namespace {

/// Calls `visit(index, cell)` for each tab-separated cell of `line`, without copying it.
template <class TVisit> void ForEachCell(std::string_view line, TVisit&& visit) {
    for (size_t i = 0, pos = 0;; ++i) {
        const size_t tab = line.find('\t', pos);
        visit(i, line.substr(pos, tab == std::string_view::npos ? tab : tab - pos));
        if (tab == std::string_view::npos) return;
        pos = tab + 1;
    }
}

} // namespace

void ReadWosTab(TExportStream& stream, const TRawSink& sink) {
    std::vector<std::string> header;
    ForEachLine(stream, [&](int lineNo, std::string_view line) {
        if (TrimView(line).empty()) return;
        if (header.empty()) {
            ForEachCell(line, [&](size_t, std::string_view cell) { header.emplace_back(TrimView(cell)); });
            return;
        }
        TRawRecord r;
        r.line = lineNo;
        // Most columns of a row are empty; an absent tag reads as an empty one.
        ForEachCell(line, [&](size_t i, std::string_view cell) {
            cell = TrimView(cell);
            if (i >= header.size() || cell.empty()) return;
            if (header[i] != "AU" && header[i] != "AF") {
                r.fields.emplace_back(header[i], cell);
                return;
            }
            for (const auto& name : Split(cell, "; "))
                if (const std::string_view trimmed = TrimView(name); !trimmed.empty())
                    r.fields.emplace_back(header[i], trimmed);
        });
        sink(std::move(r));
    });
}

} // namespace norix::server
