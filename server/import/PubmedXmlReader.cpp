/*
 * Parses a whole PubMed XML document with pugixml and maps each PubmedArticle element, wherever it
 * sits, to an import record. MapArticle reads the citation, authors with their affiliations,
 * journal, year, keywords, MeSH descriptors, grants, DOI and kind. ReadPubmedXml then stamps each
 * record's start line and runs CompleteRecord. One TLineCounter walks the text forward as the
 * articles' offsets rise. Malformed XML yields no records, only an error naming the line of the
 * failure.
 */
#include "PubmedXmlReader.h"

#include "Affiliation.h"
#include "RecordFields.h"
#include "TextUtil.h"

#include <pugixml.hpp>

#include <algorithm>

namespace norix::server {

namespace {

/// All text below a node: titles carry markup such as <i>TERT</i>.
std::string AllText(const pugi::xml_node& node) {
    std::string out;
    // Joins every descendant text node with no separator, so "<i>TERT</i> promoter" reads as "TERT
    // promoter"; trimming is done once on the joined text.
    for (const auto& hit : node.select_nodes(".//text()"))
        out += hit.node().value();
    return Trim(out);
}

/// Line numbers of byte offsets that come in ascending order, counted once through the text.
class TLineCounter {
public:
    explicit TLineCounter(const std::string& text) : m_text(text) {}
    int lineOf(ptrdiff_t offset) {
        const size_t end =
            static_cast<size_t>(std::clamp<ptrdiff_t>(offset, 0, static_cast<ptrdiff_t>(m_text.size())));
        // An offset before the last one restarts counting from the top, so out-of-order calls
        // still give correct lines, only more slowly.
        if (end < m_pos) m_pos = 0, m_line = 1;
        m_line += static_cast<int>(std::count(m_text.begin() + static_cast<long>(m_pos),
                                              m_text.begin() + static_cast<long>(end), '\n'));
        m_pos = end;
        return m_line;
    }

private:
    const std::string& m_text;
    size_t m_pos = 0;
    int m_line = 1;
};

TImportRecord MapArticle(const pugi::xml_node& article) {
    TImportRecord r;
    const pugi::xml_node citation = article.child("MedlineCitation");
    const pugi::xml_node a = citation.child("Article");
    r.pmid = Trim(citation.child_value("PMID"));
    r.title = AllText(a.child("ArticleTitle"));
    std::vector<std::string> parts;
    for (const auto& t : a.child("Abstract").children("AbstractText"))
        parts.push_back(AllText(t));
    r.abstract = Join(parts, " ");
    for (const auto& au : a.child("AuthorList").children("Author")) {
        std::string name = Trim(au.child_value("CollectiveName"));
        if (name.empty()) {
            const std::string given = Trim(au.child_value("ForeName"));
            name = Trim(au.child_value("LastName")) + (given.empty() ? "" : ", " + given);
        }
        // A fore name with no last name gives ", Given"; such entries and wholly empty ones are
        // left out, together with their affiliations.
        if (name.empty() || name.front() == ',') continue;
        r.authors.push_back(name);
        r.authorOrgs.emplace_back();
        // Affiliations come from each AffiliationInfo and from an Affiliation directly under
        // Author; each reduced name goes both to the record's organizations and to this author's
        // list.
        std::vector<pugi::xml_node> affiliations;
        for (const auto& info : au.children("AffiliationInfo"))
            affiliations.push_back(info.child("Affiliation"));
        if (au.child("Affiliation")) affiliations.push_back(au.child("Affiliation"));
        for (const auto& aff : affiliations) {
            const std::string org = ReduceOrganization(AllText(aff), TAddressOrder::Free);
            AddUnique(r.orgs, org);
            AddUnique(r.authorOrgs.back(), org);
        }
    }
    const pugi::xml_node journal = a.child("Journal");
    r.journal = Trim(journal.child_value("Title"));
    const pugi::xml_node date = journal.child("JournalIssue").child("PubDate");
    r.year = YearIn(date.child_value("Year"));
    // Without a PubDate Year, the first year in MedlineDate is used: "1998 Dec-1999 Jan" gives
    // 1998.
    if (r.year == 0) r.year = YearIn(date.child_value("MedlineDate"));
    r.language = Trim(a.child_value("Language"));
    for (const auto& k : citation.child("KeywordList").children("Keyword"))
        AddUnique(r.keywords, AllText(k));
    for (const auto& h : citation.child("MeshHeadingList").children("MeshHeading"))
        AddUnique(r.keywords, AllText(h.child("DescriptorName")));
    for (const auto& g : a.child("GrantList").children("Grant"))
        AddUnique(r.funds, Trim(g.child_value("Agency")));
    // A doi in ArticleIdList wins, the last one read when there are several; ELocationID fills the
    // DOI only when that list gave none.
    for (const auto& id : article.child("PubmedData").child("ArticleIdList").children("ArticleId"))
        if (std::string_view(id.attribute("IdType").value()) == "doi") r.doi = Trim(id.child_value());
    for (const auto& id : a.children("ELocationID"))
        if (r.doi.empty() && std::string_view(id.attribute("EIdType").value()) == "doi")
            r.doi = Trim(id.child_value());
    // Any "Congress" publication type makes the record a conference paper; every other record
    // stays Journal.
    for (const auto& type : a.child("PublicationTypeList").children("PublicationType"))
        if (std::string_view(type.child_value()) == "Congress") r.kind = TDocKind::Conference;
    return r;
}

} // namespace

TPubmedRead ReadPubmedXml(const std::string& text) {
    TPubmedRead out;
    pugi::xml_document doc;
    // No DTD or entity processing: the DOCTYPE line is skipped.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // A fresh counter turns the byte offset pugixml reports for the failure into a line.
        out.error = std::string("not well-formed XML at line ") +
                    std::to_string(TLineCounter(text).lineOf(parsed.offset)) + ": " + parsed.description();
        return out;
    }
    TLineCounter lines(text);
    for (const auto& hit : doc.select_nodes("//PubmedArticle")) {
        TImportRecord r = MapArticle(hit.node());
        r.line = lines.lineOf(hit.node().offset_debug());
        CompleteRecord(r);
        out.records.push_back(std::move(r));
    }
    return out;
}

} // namespace norix::server
