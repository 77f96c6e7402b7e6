#include "query/SearchVocabulary.h"

#include <unordered_set>
#include <utility>

#include "base/Text.h"
#include "service/RequestLayer.h"

namespace norix {

namespace {

struct TCodeRule {
    std::string_view name;
    bool wholeName; // false: the name only has to contain the text
    std::string_view code;
};

// First hit wins, so the order of the rows is part of the rule.
constexpr TCodeRule kDatabaseRules[] = {
    {"mds_enps_huiyi", true, "111"}, {"mds_enps_qikan", true, "110"}, {"mds_qikan", false, "204"},
    {"mds_xuewei", false, "102"},    {"mds_huiyi", false, "103"},     {"mds_cstad", false, "104"},
    {"mds_zhuanli", false, "105"},   {"mds_biaozhun", false, "106"},  {"mds_claw", false, "107"},
    {"mds_meeting", false, "108"},   {"mds_enpsqk", false, "110"},    {"mds_enpshy", false, "111"},
    {"mds_rss", false, "312"},       {"mds_org", false, "10"},        {"mds_cecdb", false, "11"},
    {"mds_experts", false, "12"},    {"mds_fund", false, "13"},       {"mds_zhongtufenlei", false, "14"},
    {"proc_cecdb", false, "113"},    {"mds_dict", false, "16"},       {"mds_authinfo", false, "19"},
};

constexpr TCodeRule kFormatRules[] = {
    {"0", true, "0"},      {"@-zzjg", false, "2"},  {"@-kypj2", false, "4"}, {"@-kypj", false, "1"},
    {"@-xml", false, "0"}, {"@-jgext", false, "7"}, {"@-jg", false, "3"},    {"@-kjcx", false, "5"},
};

template <size_t N> std::string CodeOf(std::string_view name, const TCodeRule (&rules)[N]) {
    const std::string lower = ToLowerAscii(name);
    for (const TCodeRule& rule : rules) {
        if (rule.wholeName ? lower == rule.name : lower.find(rule.name) != std::string::npos)
            return std::string(rule.code);
    }
    return {};
}

constexpr std::string_view kTotalHitsMarker = R"(name="TotalHitRec" content=")";
constexpr std::string_view kDbnameCountMarker = R"(<meta name="DbnameCount" content=")";
constexpr std::string_view kDbnameCountEnd = R"(,">)";

// Drops everything up to the end of `marker` and the one character after it.
std::string_view SkipPast(std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return text;
    const size_t from = at + marker.size() + 1;
    return from < text.size() ? text.substr(from) : std::string_view();
}

TFieldList SearchSetPageFields(int uid, std::string_view expression, std::string_view indexName,
                               std::string_view formatName, bool showup, long long page) {
    TFieldList fields{
        {"type", "2"},
        {"dbType", DatabaseCode(indexName)},
        {"qstr", std::string(expression)},
        {"pagerecno", std::to_string(kSearchSetPageSize)},
        {"pageno", std::to_string(page)},
        {"fmtType", FormatCode(formatName)},
        {"showup", showup ? "true" : "false"},
        {"uid", std::to_string(uid)},
    };
    // The service reads "+" as a blank even when encoded, so it is carried as
    // "~^~" and turned back there. Done on the values: the form encoding then
    // sends the replacement as %7E%5E%7E, and a blank still goes out as "+".
    for (TField& field : fields)
        field.value = ReplaceAll(field.value, "+", "~^~");
    return fields;
}

// Names of one list, each once; letter case does not make a name new.
class TNameList {
public:
    bool contains(std::string_view name) const { return m_keys.count(ToLowerAscii(name)) > 0; }
    void add(std::string name) {
        m_keys.insert(ToLowerAscii(name));
        m_names.push_back(std::move(name));
    }
    void addIfNew(std::string_view name) {
        if (!contains(name)) add(std::string(name));
    }
    std::vector<std::string> take() { return std::move(m_names); }

private:
    std::unordered_set<std::string> m_keys;
    std::vector<std::string> m_names;
};

bool IsBlankText(std::string_view text) {
    return Trim(text).empty();
}

// The text of every section from `open` to the next `close`, in order. A
// section that is never closed ends the reading.
template <typename Visit>
void ForEachSection(std::string_view answer, std::string_view open, std::string_view close, Visit visit) {
    size_t from = 0;
    while (true) {
        const size_t begin = answer.find(open, from);
        if (begin == std::string_view::npos) return;
        const size_t textBegin = begin + open.size();
        const size_t end = answer.find(close, textBegin);
        if (end == std::string_view::npos) return;
        visit(answer.substr(textBegin, end - textBegin));
        from = end + close.size();
    }
}

// The first `count` characters of UTF-8 text, never cutting a character.
std::string_view FirstCharacters(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return text.substr(0, at);
}

// Pieces of a search-set section: after each "%" only the next 1000 characters
// of what is left are read, as the service's lists have always been read.
std::vector<std::string_view> SearchSetPieces(std::string_view section) {
    constexpr size_t kReadAfterSeparator = 1000;
    std::vector<std::string_view> pieces;
    std::string_view rest = section;
    for (size_t at; (at = rest.find('%')) != std::string_view::npos;) {
        pieces.push_back(rest.substr(0, at));
        rest = FirstCharacters(rest.substr(at + 1), kReadAfterSeparator);
    }
    pieces.push_back(rest);
    return pieces;
}

} // namespace

std::string DatabaseCode(std::string_view indexName) {
    return CodeOf(indexName, kDatabaseRules);
}

std::string FormatCode(std::string_view formatName) {
    return CodeOf(formatName, kFormatRules);
}

long long SearchSetTotalHits(std::string_view answer) {
    const size_t marker = answer.find(kTotalHitsMarker);
    const size_t close = answer.find("\">");
    if (marker == std::string_view::npos || close == std::string_view::npos) return 0;
    const size_t digits = marker + kTotalHitsMarker.size();
    if (close < digits) return 0;
    return ParseInt(answer.substr(digits, close - digits)).value_or(0);
}

std::string SearchSetRecords(std::string_view answer) {
    std::string_view rest = answer;
    if (rest.find(kDbnameCountMarker) != std::string_view::npos) {
        rest = SkipPast(rest, kDbnameCountMarker);
        rest = SkipPast(rest, kDbnameCountEnd);
    }
    return Trim(rest);
}

std::string FetchSearchSet(const TRequestLayer& layer, int uid, std::string_view expression,
                           std::string_view indexName, std::string_view formatName, bool showup) {
    auto fetchPage = [&](long long page) {
        return layer
            .factoryRequest(TFactory::Data,
                            SearchSetPageFields(uid, expression, indexName, formatName, showup, page))
            .answer;
    };
    const std::string first = fetchPage(0);
    std::string records = SearchSetRecords(first);
    const long long total = SearchSetTotalHits(first);
    const long long pages = (total + kSearchSetPageSize - 1) / kSearchSetPageSize;
    // Page 0 is the first page; the service has no separate page 1 for us.
    for (long long page = 2; page <= pages; ++page)
        records += SearchSetRecords(fetchPage(page));
    if (records.empty()) return {};
    return R"(<?xml version="1.0" encoding="gb2312"?><Kestrelsoft><Searchset>)" + records +
           "</Searchset></Kestrelsoft>";
}

std::vector<std::string> ReadNavigationNames(std::string_view answer) {
    TNameList names;
    ForEachSection(answer, "CDATA[", "]]", [&](std::string_view section) {
        for (const std::string& piece : Split(Trim(section), "%")) {
            const std::string name = Trim(piece);
            if (!name.empty()) names.addIfNew(name);
        }
    });
    return names.take();
}

std::vector<std::string> ReadSearchSetNames(std::string_view answer) {
    TNameList names;
    ForEachSection(answer, "<![CDATA[", "]]>", [&](std::string_view section) {
        const std::string text = Trim(section);
        for (std::string_view piece : SearchSetPieces(text)) {
            if (!IsBlankText(piece)) names.addIfNew(piece);
        }
    });
    return names.take();
}

std::vector<std::string> ReadAuthorOrganizations(std::string_view answer) {
    TNameList names;
    ForEachSection(answer, "<单位名称><![CDATA[", "]]></单位名称>", [&](std::string_view section) {
        const std::string text = Trim(section);
        const std::vector<std::string_view> pieces = SearchSetPieces(text);
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            if (!IsBlankText(pieces[i])) names.addIfNew(pieces[i]);
        }
        // The last piece holds the organizations themselves, joined by "@"
        // ("@@" being an "@" the service doubled).
        const std::string_view last = pieces.back();
        if (IsBlankText(last) || names.contains(last)) return;
        for (const std::string& part : Split(ReplaceAll(last, "@@", "@"), "@")) {
            std::string organization = Trim(part);
            if (!organization.empty()) names.add(std::move(organization));
        }
    });
    return names.take();
}

} // namespace norix
