/*
 * Reads CSL JSON into import records. The text is parsed without exceptions, and a lone object is
 * treated as a one-item list. ItemLines scans the raw text for the line each item opens on.
 * MapItem fills a record from each item's fields before CompleteRecord finishes it. An item that
 * is not an object stops the read with an error, and the records already made are kept.
 */
#include "CslJsonReader.h"

#include "Affiliation.h"
#include "RecordFields.h"
#include "TextUtil.h"

#include <nlohmann/json.hpp>

namespace norix::server {

namespace {

using nlohmann::json;

// Strings come back trimmed and integers as decimal text; any other type, or a missing key, gives
// an empty string.
std::string Text(const json& item, const char* key) {
    const auto it = item.find(key);
    if (it == item.end()) return {};
    if (it->is_string()) return Trim(it->get<std::string>());
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}

TDocKind CslKind(const std::string& type) {
    if (type == "paper-conference") return TDocKind::Conference;
    if (type == "thesis") return TDocKind::Thesis;
    if (type == "patent") return TDocKind::Patent;
    if (type == "standard") return TDocKind::Standard;
    // Any other type, an empty one included, is read as a journal article.
    return TDocKind::Journal;
}

/// Lines of the items of the top-level array: where each "{" at depth 1 stands.
std::vector<int> ItemLines(const std::string& text) {
    std::vector<int> lines;
    int line = 1, depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        // Inside a string a backslash skips the byte after it, so an escaped quote does not end
        // the string, and brackets inside text are never counted.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (c == '{' && depth == 1) lines.push_back(line);
            ++depth;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return lines;
}

TImportRecord MapItem(const json& item) {
    TImportRecord r;
    r.kind = CslKind(Text(item, "type"));
    r.title = Text(item, "title");
    if (const auto authors = item.find("author"); authors != item.end() && authors->is_array())
        for (const json& a : *authors) {
            if (!a.is_object()) continue;
            const std::string literal = Text(a, "literal"), family = Text(a, "family"),
                              given = Text(a, "given");
            // A literal name wins; otherwise the name is "family, given", or the family name alone
            // when no given name is present. AddUnique drops names that come out empty.
            AddUnique(r.authors, !literal.empty() ? literal : given.empty() ? family : family + ", " + given);
        }
    r.journal = Text(item, "container-title");
    if (const auto issued = item.find("issued"); issued != item.end() && issued->is_object()) {
        const auto parts = issued->find("date-parts");
        if (parts != issued->end() && parts->is_array() && !parts->empty() && (*parts)[0].is_array() &&
            !(*parts)[0].empty()) {
            const json& year = (*parts)[0][0];
            r.year = year.is_number_integer() ? static_cast<int>(year.get<long long>())
                     : year.is_string()       ? YearIn(year.get<std::string>())
                                              : 0;
        }
        // Falls back to the free-text "raw" date when date-parts gave no year.
        if (r.year == 0) r.year = YearIn(Text(*issued, "raw"));
    }
    for (const auto& k : SplitList(Text(item, "keyword"), ","))
        AddUnique(r.keywords, k);
    r.abstract = Text(item, "abstract");
    r.language = Text(item, "language");
    r.doi = Text(item, "DOI");
    r.pmid = Text(item, "PMID");
    return r;
}

} // namespace

TCslRead ReadCslJson(const std::string& text) {
    TCslRead out;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        out.error = "not well-formed JSON";
        return out;
    }
    const json items = doc.is_array() ? doc : json::array({doc});
    const std::vector<int> lines = doc.is_array() ? ItemLines(text) : std::vector<int>{1};
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].is_object()) {
            out.error = "not a list of CSL items";
            return out;
        }
        TImportRecord r = MapItem(items[i]);
        // The line is 0 when the scan found fewer items than the parser did.
        r.line = i < lines.size() ? lines[i] : 0;
        CompleteRecord(r);
        out.records.push_back(std::move(r));
    }
    return out;
}

} // namespace norix::server
