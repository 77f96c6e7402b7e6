/*
 * Maps the tagged records of Web of Science, RIS, BibTeX and MEDLINE exports to import records.
 * MapRawRecord picks the format's mapper, copies the start line and any reading problem, then runs
 * CompleteRecord. Each mapper reads values through TRawRecord's first and all. Authors are added
 * through AddAuthor so that authorOrgs stays parallel to authors, and addresses become
 * organizations through ReduceOrganization.
 */
#include "RecordFields.h"

#include "Affiliation.h"
#include "TextUtil.h"

#include <algorithm>

namespace norix::server {

namespace {

// Each ";"-separated piece of an address becomes one reduced organization. It is added to the
// record and, when authorOrgs is given, to that author's list.
void AddOrg(TImportRecord& r, std::vector<std::string>* authorOrgs, const std::string& address) {
    for (const auto& one : SplitList(address)) {
        const std::string org = ReduceOrganization(one, TAddressOrder::Free);
        AddUnique(r.orgs, org);
        if (authorOrgs) AddUnique(*authorOrgs, org);
    }
}

// PersonName normalizes the name first; an empty result or a name already present is dropped. Only
// an added author gets a new empty organization list, which keeps authorOrgs index-aligned with
// authors.
void AddAuthor(TImportRecord& r, const std::string& name) {
    const std::string person = PersonName(name);
    if (person.empty() || std::find(r.authors.begin(), r.authors.end(), person) != r.authors.end()) return;
    r.authors.push_back(person);
    r.authorOrgs.emplace_back();
}

int Number(const std::string& text) {
    long long n = 0;
    // Only 0 to 2^31-1 fits an int; anything else, unparsable text included, gives -1, the "not
    // said" value.
    return ParseInt(text, n) && n >= 0 && n < (1LL << 31) ? static_cast<int>(n) : -1;
}

/// "{NAMD}" and other brace groups that a TeX field keeps for case protection.
std::string WithoutBraces(std::string text) {
    std::erase_if(text, [](char c) { return c == '{' || c == '}'; });
    return Trim(ReplaceAll(ReplaceAll(text, "\n", " "), "  ", " "));
}

TImportRecord MapWos(const TRawRecord& raw) {
    TImportRecord r;
    const std::string pt = raw.first("PT"), dt = raw.first("DT");
    // A PT of "P" marks a patent; otherwise a DT naming "Proceedings Paper" marks a conference
    // paper, and everything else is Journal.
    r.kind = pt == "P"                                           ? TDocKind::Patent
             : dt.find("Proceedings Paper") != std::string::npos ? TDocKind::Conference
                                                                 : TDocKind::Journal;
    r.title = raw.first("TI");
    // Full names (AF) are preferred; the AU list is used only when a record has no AF.
    auto names = raw.all("AF");
    if (names.empty()) names = raw.all("AU");
    for (const auto& n : names)
        AddAuthor(r, n);
    for (const auto& block : ParseWosAddresses(raw.all("C1"))) {
        AddUnique(r.orgs, block.organization);
        for (const auto& person : block.authors) {
            // A block's authors are matched by exact text against the names already added, so only
            // AF/AU authors get the block's organization. The record gets the organization either
            // way.
            const auto it = std::find(r.authors.begin(), r.authors.end(), person);
            if (it != r.authors.end()) AddUnique(r.authorOrgs[it - r.authors.begin()], block.organization);
        }
    }
    r.journal = raw.first("SO");
    r.year = YearIn(raw.first("PY"));
    if (r.year == 0) r.year = YearIn(raw.first("PD"));
    for (const char* tag : {"DE", "ID"})
        for (const auto& k : SplitList(raw.first(tag)))
            AddUnique(r.keywords, k);
    r.abstract = raw.first("AB");
    for (const auto& fund : SplitOutsideBrackets(raw.first("FU"), "; ")) // "Agency [grant, grant]"
        AddUnique(r.funds, Trim(fund.substr(0, fund.find('['))));
    r.timesCited = raw.first("TC").empty() ? -1 : Number(raw.first("TC"));
    r.language = raw.first("LA");
    r.doi = raw.first("DI");
    r.ut = raw.first("UT");
    r.pmid = raw.first("PM");
    return r;
}

TDocKind RisKind(const std::string& type) {
    if (type == "CONF" || type == "CPAPER") return TDocKind::Conference;
    if (type == "THES") return TDocKind::Thesis;
    if (type == "PAT") return TDocKind::Patent;
    if (type == "STAND") return TDocKind::Standard;
    return TDocKind::Journal;
}

// Tags are tried in the order given and the first non-empty value wins; for example, T1 is read
// only when TI is absent or empty.
std::string FirstOf(const TRawRecord& raw, std::initializer_list<const char*> tags) {
    for (const char* tag : tags)
        if (auto v = raw.first(tag); !v.empty()) return v;
    return {};
}

TImportRecord MapRis(const TRawRecord& raw) {
    TImportRecord r;
    r.kind = RisKind(Trim(raw.first("TY")));
    r.title = FirstOf(raw, {"TI", "T1", "CT"});
    for (const char* tag : {"AU", "A1"})
        for (const auto& value : raw.all(tag))
            for (const auto& name : SplitList(value))
                AddAuthor(r, name);
    for (const auto& ad : raw.all("AD"))
        AddOrg(r, nullptr, ad);
    r.journal = FirstOf(raw, {"T2", "JO", "JF", "JA", "J2"});
    r.year = YearIn(FirstOf(raw, {"PY", "Y1", "DA"}));
    for (const auto& kw : raw.all("KW"))
        for (const auto& k : SplitList(kw))
            AddUnique(r.keywords, k);
    r.abstract = FirstOf(raw, {"AB", "N2"});
    r.language = raw.first("LA");
    r.doi = raw.first("DO");
    return r;
}

TDocKind BibtexKind(const std::string& type) {
    const std::string t = FoldText(type);
    if (t == "inproceedings" || t == "conference" || t == "proceedings") return TDocKind::Conference;
    if (t == "phdthesis" || t == "mastersthesis" || t == "thesis") return TDocKind::Thesis;
    if (t == "patent") return TDocKind::Patent;
    if (t == "standard") return TDocKind::Standard;
    return TDocKind::Journal;
}

TImportRecord MapBibtex(const TRawRecord& raw) {
    TImportRecord r;
    r.kind = BibtexKind(raw.first("INTERNAL_TYPE"));
    r.title = WithoutBraces(raw.first("title"));
    // Newlines become blanks before splitting at " and ", so an "and" that wraps onto the next
    // line still separates two authors.
    for (const auto& value : raw.all("author"))
        for (const auto& name : Split(ReplaceAll(value, "\n", " "), " and "))
            AddAuthor(r, WithoutBraces(name));
    for (const char* tag : {"affiliation", "institution", "school"})
        for (const auto& value : raw.all(tag))
            if (value.find("??") == std::string::npos) AddOrg(r, nullptr, WithoutBraces(value));
    r.journal = WithoutBraces(FirstOf(raw, {"journal", "journaltitle", "booktitle"}));
    r.year = YearIn(FirstOf(raw, {"year", "date"}));
    for (const auto& k : SplitList(raw.first("keywords"), ","))
        AddUnique(r.keywords, WithoutBraces(k));
    r.abstract = WithoutBraces(raw.first("abstract"));
    r.language = raw.first("language");
    r.doi = raw.first("doi");
    r.pmid = raw.first("pmid");
    const std::string unique = raw.first("unique-id"); // Web of Science's own BibTeX export
    // A unique-id such as "ISI:000123" becomes the ut "WOS:000123"; any other id leaves ut empty.
    if (unique.rfind("WOS:", 0) == 0 || unique.rfind("ISI:", 0) == 0) r.ut = "WOS:" + unique.substr(4);
    const int cited = Number(raw.first("times-cited"));
    // Only a non-negative count replaces the default -1, so a missing or unreadable times-cited
    // field still means "not said".
    if (cited >= 0) r.timesCited = cited;
    return r;
}

TImportRecord MapMedline(const TRawRecord& raw) {
    TImportRecord r;
    std::vector<std::string> recordAddresses;
    // Newer records write each author's AD after the author; older ones one AD before them all.
    for (const auto& [tag, value] : raw.fields) {
        // FAU lines are used whenever the record has any; AU lines count only when there are none,
        // so one author is not added in two spellings.
        if (tag == "FAU" || (tag == "AU" && raw.first("FAU").empty())) {
            AddAuthor(r, value);
        } else if (tag == "AD") {
            // An AD that comes before any author is kept aside; an AD after an author belongs to
            // the most recent author.
            if (r.authorOrgs.empty())
                recordAddresses.push_back(value);
            else
                AddOrg(r, &r.authorOrgs.back(), value);
        }
    }
    for (const auto& ad : recordAddresses)
        AddOrg(r, r.authorOrgs.empty() ? nullptr : &r.authorOrgs.front(), ad);
    const auto types = raw.all("PT");
    r.kind = std::any_of(types.begin(), types.end(),
                         [](const std::string& t) { return t == "Congress" || t == "Clinical Conference"; })
                 ? TDocKind::Conference
                 : TDocKind::Journal;
    r.title = raw.first("TI");
    r.journal = FirstOf(raw, {"JT", "TA"});
    r.year = YearIn(raw.first("DP"));
    for (const char* tag : {"OT", "MH"})
        for (const auto& heading : raw.all(tag)) {
            // "*Breast Neoplasms/therapy" becomes "Breast Neoplasms": the qualifier is cut off and
            // the star removed.
            std::string term = heading.substr(0, heading.find('/')); // without its qualifiers
            std::erase(term, '*');
            AddUnique(r.keywords, term);
        }
    r.abstract = raw.first("AB");
    for (const auto& grant : raw.all("GR")) { // "number/acronym/agency/country"
        const auto parts = Split(grant, "/");
        // For "R01 GM1/GM/NIGMS NIH HHS/United States", the third part, "NIGMS NIH HHS", is the
        // fund; a grant with fewer than three parts is kept whole.
        AddUnique(r.funds, parts.size() >= 3 ? parts[2] : grant);
    }
    r.language = raw.first("LA");
    r.pmid = raw.first("PMID");
    // LID is searched before AID, and the first value marked "[doi]" wins: "10.1000/xyz [doi]"
    // gives "10.1000/xyz".
    for (const char* tag : {"LID", "AID"})
        for (const auto& id : raw.all(tag))
            if (id.find("[doi]") != std::string::npos && r.doi.empty())
                r.doi = Trim(id.substr(0, id.find('[')));
    return r;
}

} // namespace

int YearIn(std::string_view text) {
    // A year is exactly four digits with no digit on either side: "Spring 2019-2020" gives 2019,
    // "c1999" gives 1999, and "12345" gives 0.
    for (size_t i = 0; i + 4 <= text.size(); ++i) {
        const bool before = i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]));
        const bool after = i + 4 == text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 4]));
        if (!before || !after) continue;
        long long y = 0;
        if (ParseInt(text.substr(i, 4), y) && y >= 1000 && y <= 2999) return static_cast<int>(y);
    }
    return 0;
}

std::vector<std::string> SplitList(std::string_view text, std::string_view extra) {
    // The full-width semicolon and `extra` are both turned into ";", so a single Split handles
    // every separator. Each piece's newlines become blanks before repeats are dropped.
    std::string unified = ReplaceAll(std::string(text), "；", ";");
    if (!extra.empty()) unified = ReplaceAll(unified, extra, ";");
    std::vector<std::string> out;
    for (const auto& piece : Split(unified, ";"))
        AddUnique(out, ReplaceAll(piece, "\n", " "));
    return out;
}

void CompleteRecord(TImportRecord& r) {
    r.title = Trim(ReplaceAll(r.title, "\n", " "));
    r.abstract = Trim(r.abstract);
    r.journal = Trim(r.journal);
    // After resizing, authorOrgs is exactly as long as authors. Each author still without
    // organizations, including the new entries, receives the whole record's list.
    r.authorOrgs.resize(r.authors.size());
    for (auto& orgs : r.authorOrgs)
        if (orgs.empty()) orgs = r.orgs;
    r.doi = FoldText(Trim(r.doi));
}

TImportRecord MapRawRecord(const TRawRecord& raw, TExportFormat format) {
    TImportRecord r;
    switch (format) {
    case TExportFormat::Wos:
    case TExportFormat::WosTab:
        r = MapWos(raw);
        break;
    case TExportFormat::Ris:
        r = MapRis(raw);
        break;
    case TExportFormat::Bibtex:
        r = MapBibtex(raw);
        break;
    // Every format other than the Web of Science, RIS and BibTeX ones is read as MEDLINE.
    default:
        r = MapMedline(raw);
        break;
    }
    r.line = raw.line;
    r.problem = raw.problem;
    CompleteRecord(r);
    return r;
}

} // namespace norix::server
