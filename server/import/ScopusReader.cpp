/*
 * Reads a Scopus CSV export. ParseCsv splits the text, the first row names the columns, and
 * TColumns finds each named cell in the later rows. A row whose cell count can be aligned to the
 * header is mapped by MapRow and completed by CompleteRecord. Rows that cannot be aligned, and a
 * quoted field that never ends, are reported as rejected with their line.
 */
#include "ScopusReader.h"

#include "Affiliation.h"
#include "CsvReader.h"
#include "RecordFields.h"
#include "TextUtil.h"

#include <algorithm>
#include <map>
#include <optional>

namespace norix::server {

namespace {

class TColumns {
public:
    explicit TColumns(const std::vector<std::string>& header) : m_width(header.size()) {
        for (size_t i = 0; i < header.size(); ++i) {
            // If a header name repeats, the first column keeps it; of the columns whose names
            // start with "Funding Text", the last one is remembered.
            m_index.emplace(Trim(header[i]), i);
            if (header[i].rfind("Funding Text", 0) == 0) m_lastFundingText = i;
        }
    }
    /// The row's cells under the header's names; false when the row cannot be aligned.
    bool align(std::vector<std::string>& cells) const {
        if (cells.size() < m_width) return false;
        const size_t surplus = cells.size() - m_width;
        // Surplus cells are removed right after that funding column. With a 50-column header,
        // Funding Text at index 30 and a 52-cell row, cells 31 and 32 are removed.
        if (surplus > 0) {
            if (!m_lastFundingText) return false;
            const auto first = cells.begin() + static_cast<long>(*m_lastFundingText + 1);
            cells.erase(first, first + static_cast<long>(surplus));
        }
        return true;
    }
    std::string get(const std::vector<std::string>& cells, const std::string& name) const {
        const auto it = m_index.find(name);
        // A column the header lacks reads as empty.
        return it == m_index.end() ? std::string() : Trim(cells[it->second]);
    }

private:
    size_t m_width;
    std::map<std::string, size_t> m_index;
    std::optional<size_t> m_lastFundingText;
};

TDocKind ScopusKind(const std::string& type) {
    if (type.find("Conference") != std::string::npos) return TDocKind::Conference;
    return TDocKind::Journal;
}

/// "Phillips J.C." -> "Phillips, J.C."
std::string ScopusName(const std::string& name) {
    const size_t blank = name.rfind(' ');
    // A name with no blank, or one with Han characters, is kept as written.
    if (blank == std::string::npos || HasHan(name)) return Trim(name);
    return Trim(name.substr(0, blank)) + ", " + Trim(name.substr(blank + 1));
}

/// "Author full names" of newer exports: "Phillips, James C. (57202138757)".
std::string WithoutId(const std::string& name) {
    // When there is no " (", rfind gives npos and the whole name is kept.
    return Trim(name.substr(0, name.rfind(" (")));
}

TImportRecord MapRow(const TColumns& c, const std::vector<std::string>& cells) {
    TImportRecord r;
    r.kind = ScopusKind(c.get(cells, "Document Type"));
    r.title = c.get(cells, "Title");
    const std::string full = c.get(cells, "Author full names");
    // Full names are preferred; only without them is the "Authors" column, such as "Phillips J.C.,
    // Smith A.", split and converted.
    if (!full.empty()) {
        for (const auto& name : Split(full, "; "))
            AddUnique(r.authors, WithoutId(name));
    } else {
        for (const auto& name : Split(c.get(cells, "Authors"), ", "))
            AddUnique(r.authors, ScopusName(name));
    }
    r.authorOrgs.resize(r.authors.size());
    for (const auto& a : Split(c.get(cells, "Affiliations"), "; "))
        AddUnique(r.orgs, ReduceOrganization(a, TAddressOrder::Free));
    // "Family, Initials, Address; ..." gives each author's organization.
    for (const auto& entry : Split(c.get(cells, "Authors with affiliations"), "; ")) {
        const auto parts = Split(entry, ", ");
        if (parts.size() < 3) continue;
        const std::string family = FamilyKey(parts[0]);
        // Skips the family name, the initials and the two ", " separators: for "Smith, J., Univ X,
        // Town", 5 + 2 + 4 bytes are skipped, leaving "Univ X, Town".
        const std::string org =
            ReduceOrganization(entry.substr(parts[0].size() + parts[1].size() + 4), TAddressOrder::Free);
        // Authors are matched by FamilyKey, so every author sharing that family name gets the
        // organization.
        for (size_t i = 0; i < r.authors.size(); ++i)
            if (FamilyKey(r.authors[i]) == family) AddUnique(r.authorOrgs[i], org);
    }
    r.journal = c.get(cells, "Source title");
    r.year = YearIn(c.get(cells, "Year"));
    for (const char* column : {"Author Keywords", "Index Keywords"})
        for (const auto& k : SplitList(c.get(cells, column)))
            AddUnique(r.keywords, k);
    r.abstract = c.get(cells, "Abstract");
    if (r.abstract == "[No abstract available]") r.abstract.clear();
    // "Agency, ACRONYM: grant"; bare grant numbers name no fund.
    for (const auto& f : SplitList(c.get(cells, "Funding Details"))) {
        // The name ends at the first comma or colon, and no-break spaces become blanks. Only names
        // containing a blank count: "National Science Foundation, NSF: 123" gives "National
        // Science Foundation", while a bare "123" gives nothing.
        const std::string name = Trim(ReplaceAll(f.substr(0, f.find_first_of(",:")), "\xC2\xA0", " "));
        if (name.find(' ') != std::string::npos) AddUnique(r.funds, name);
    }
    long long cited = 0;
    // A missing or non-numeric "Cited by" gives -1.
    r.timesCited = ParseInt(c.get(cells, "Cited by"), cited) ? static_cast<int>(cited) : -1;
    r.language = c.get(cells, "Language of Original Document");
    r.doi = c.get(cells, "DOI");
    r.pmid = c.get(cells, "PubMed ID");
    r.eid = c.get(cells, "EID");
    return r;
}

} // namespace

TScopusRead ReadScopus(const std::string& text) {
    TScopusRead out;
    TCsvTable table = ParseCsv(text);
    // Text with no rows gives an empty result with no rejections.
    if (table.rows.empty()) return out;
    const TColumns columns(table.rows.front().cells);
    for (size_t i = 1; i < table.rows.size(); ++i) {
        TCsvRow& row = table.rows[i];
        if (!columns.align(row.cells)) {
            out.rejected.push_back({row.line, "row has " + std::to_string(row.cells.size()) +
                                                  " fields, the header names " +
                                                  std::to_string(table.rows.front().cells.size())});
            continue;
        }
        TImportRecord r = MapRow(columns, row.cells);
        r.line = row.line;
        CompleteRecord(r);
        out.records.push_back(std::move(r));
    }
    if (table.unterminatedLine)
        out.rejected.push_back({table.unterminatedLine, "quoted field does not end (truncated file?)"});
    return out;
}

} // namespace norix::server
