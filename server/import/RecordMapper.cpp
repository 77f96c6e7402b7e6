/*
 * Derives what the store needs from an import record: the database slot from its kind and
 * language, the stored TDocRecord with its identifier, and the duplicate keys. Keys and
 * identifiers are built from normalized text, so one work read from two exports gets equal values.
 * MapForStore bundles all three with the record itself.
 */
#include "RecordMapper.h"

#include "Affiliation.h"
#include "TextUtil.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace norix::server {

namespace {

constexpr std::array<std::string_view, 6> kChineseLanguages{"chi", "chinese", "zh", "zho", "chn", "中文"};

/// Case folded, letters and digits only: the same title written with other punctuation or
/// case gives the same key.
std::string Normalized(std::string_view text) {
    const std::string folded = FoldText(text);
    std::string out;
    for (size_t pos = 0; pos < folded.size();) {
        const size_t start = pos;
        // NextCodePoint moves pos past one code point, and its bytes are copied only for a word
        // character, so punctuation and blanks drop out of the key.
        if (IsWordChar(NextCodePoint(folded, pos))) out.append(folded, start, pos - start);
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

/// "WOS:000220015600001" and "000220015600001" are the same accession.
std::string Accession(const std::string& ut) {
    std::string id = Upper(Trim(ut));
    for (std::string_view prefix : {"WOS:", "ISI:"})
        if (id.rfind(prefix, 0) == 0) id.erase(0, prefix.size());
    return id;
}

std::string TitleKey(const TImportRecord& r) {
    // For example, "tya:" plus the normalized title, then "|2004|", then FamilyKey of the first
    // author; with no authors the last part is empty.
    return "tya:" + Normalized(r.title) + "|" + std::to_string(r.year) + "|" +
           (r.authors.empty() ? std::string() : FamilyKey(r.authors.front()));
}

/// FNV-1a: the same text gives the same identifier on every machine.
uint64_t StableHash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

} // namespace

bool IsChineseRecord(const TImportRecord& r) {
    // A non-empty language field decides alone, even when the title has Han characters; only
    // without one does the title decide.
    if (!r.language.empty()) {
        const std::string lang = FoldText(Trim(r.language));
        for (auto l : kChineseLanguages)
            if (lang == l) return true;
        return false;
    }
    return HasHan(r.title);
}

int DatabaseSlot(const TImportRecord& r) {
    const bool chinese = IsChineseRecord(r);
    // Language changes the slot only for conferences, patents and the default kind; theses and
    // standards have one slot each.
    switch (r.kind) {
    case TDocKind::Conference:
        return chinese ? 2 : 9;
    case TDocKind::Thesis:
        return 1; // the one thesis database, Chinese and foreign alike
    case TDocKind::Patent:
        return chinese ? 4 : 5;
    case TDocKind::Standard:
        return 6;
    default:
        return chinese ? 0 : 8;
    }
}

std::vector<std::string> DuplicateKeys(const TImportRecord& r) {
    std::vector<std::string> keys;
    if (!r.doi.empty()) keys.push_back("doi:" + FoldText(r.doi));
    if (!r.ut.empty()) keys.push_back("ut:" + Accession(r.ut));
    if (!r.pmid.empty()) keys.push_back("pmid:" + Trim(r.pmid));
    if (!r.eid.empty()) keys.push_back("eid:" + Trim(r.eid));
    keys.push_back(TitleKey(r));
    return keys;
}

TDocRecord ToDocRecord(const TImportRecord& r) {
    TDocRecord d;
    d.db = DatabaseSlot(r);
    d.year = r.year;
    // The unknown count -1 is stored as 0.
    d.rn = std::max(r.timesCited, 0);
    // The identifier is the first present of accession, EID, PubMed id and DOI. A record with none
    // gets its database code plus 16 hex digits of the title key's hash, so importing it again
    // gives the same identifier.
    if (!r.ut.empty()) {
        d.ident = "WOS:" + Accession(r.ut);
    } else if (!r.eid.empty()) {
        d.ident = Trim(r.eid);
    } else if (!r.pmid.empty()) {
        d.ident = "PMID:" + Trim(r.pmid);
    } else if (!r.doi.empty()) {
        d.ident = "DOI:" + r.doi;
    } else {
        char hash[24];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(StableHash(TitleKey(r))));
        d.ident = std::string(kDatabases[d.db].code) + hash;
    }
    d.title = r.title;
    d.abstract = r.abstract;
    d.keywords = r.keywords;
    d.authors = r.authors;
    d.orgs = r.orgs;
    d.orgNamesOnly = true;
    d.journal = r.journal;
    d.funds = r.funds;
    d.fundSupport = !r.funds.empty();
    if (r.pmid.size()) d.publisher.push_back("Medline");
    return d;
}

TMappedRecord MapForStore(TImportRecord&& record) {
    TMappedRecord mapped;
    // The stored form and the keys are computed before the record is moved into source; in the
    // other order they would read a moved-from record.
    mapped.doc = ToDocRecord(record);
    mapped.keys = DuplicateKeys(record);
    mapped.source = std::move(record);
    return mapped;
}

} // namespace norix::server
