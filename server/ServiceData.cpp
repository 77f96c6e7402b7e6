// NorixDataInterface.ashx: expressions, counts, record pages, facets, hot words,
// completions, mails and per-user settings.

#include "Accounts.h"
#include "PingBuilder.h"
#include "Segmenter.h"
#include "Service.h"
#include "TextUtil.h"

#include <algorithm>

namespace norix::server {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// records caps its page size with this value, while lists go through ClampedSize with
// kMaxListSize.
constexpr long long kMaxPageSize = 1000;
constexpr long long kMaxListSize = 10000;
// More names than any list of fields or facets has (the record fields number 17).
constexpr size_t kMaxListedNames = 32;
// Seven full facet lists of 10000 long names would pass it; the client asks for 3000.
constexpr size_t kMaxFacetAnswerBytes = 8 << 20;
// The client asks for ten databases; the answer keeps the request's order and repeats.
constexpr size_t kMaxCountedDatabases = 64;

// The field must still be an int32 or the request fails. Out-of-range sizes are not refused but
// clamped: -5 becomes 0 and 50000 with max 10000 becomes 10000.
long long ClampedSize(const std::map<std::string, std::string>& f, const char* name, long long max) {
    const long long size = NumberField(f, name);
    return std::clamp<long long>(size, 0, max);
}

// A zero mask means no name in the list was recognised, which is refused rather than searching
// nothing.
uint32_t MaskOrThrow(const std::string& indexNames) {
    const uint32_t mask = DatabaseMaskOfIndexNames(indexNames);
    if (!mask) throw TRequestError(400, "unknown-index", "未知的数据库 " + indexNames);
    return mask;
}

/// Organizations of a record without their departments ("北京大学 物理学院" -> "北京大学").
std::string OrgNames(const std::string& orgs) {
    std::vector<std::string> names;
    for (const std::string& org : Split(orgs, "%"))
        if (!org.empty()) names.push_back(org.substr(0, org.find(' ')));
    return Join(names, "%");
}

// Fields appear in the order the client listed them, and unknown names produce nothing. ORGC and
// FORGC apply only to Chinese databases and FIRSTORG only to foreign ones, and an empty TEA is
// left out. The identifier is always sent as <id>, even when Id is also asked for.
std::string HitDocument(const TDocRow& r, const std::vector<std::string>& wanted) {
    const bool foreign = kDatabases[r.db].foreign;
    std::string fields;
    for (const std::string& name : wanted) {
        if (name == "Id")
            fields += XmlElement(name, r.ident);
        else if (name == "TI" || name == "TITLE")
            fields += XmlElement(name, r.title);
        else if (name == "YEAR")
            fields += XmlElement(name, std::to_string(r.year));
        else if (name == "RN")
            fields += XmlElement(name, std::to_string(r.rn));
        else if (name == "ORG")
            fields += XmlElement(name, r.orgs);
        else if (name == "ORGC" && !foreign)
            fields += XmlElement(name, r.orgs);
        else if (name == "FORGC" && !foreign)
            fields += XmlElement(name, OrgNames(r.orgs));
        else if (name == "FIRSTORG" && foreign)
            fields += XmlElement(name, r.orgs.substr(0, r.orgs.find('%')));
        else if (name == "FJOUCN")
            fields += XmlElement(name, r.journal);
        else if (name == "AU")
            fields += XmlElement(name, r.authors);
        else if (name == "TEA" && !r.teachers.empty())
            fields += XmlElement(name, r.teachers);
        else if (name == "FUND")
            fields += XmlElement(name, r.funds);
        else if (name == "KEYWORD")
            fields += XmlElement(name, r.keywords);
        else if (name == "ABSTRACT")
            fields += XmlElement(name, r.abstract);
        else if (name == "DB")
            fields += XmlElement(name, std::string(kDatabases[r.db].indexName));
    }
    return "<hit>" + XmlElement("id", r.ident) + "<Fields>" + fields + "</Fields></hit>";
}

/// The names of a comma list, each once, in the order of their first appearance: a name
/// repeated thousands of times must not cost thousands of times the work.
std::vector<std::string> ListOf(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& part : Split(text, ",")) {
        const std::string name = Trim(part);
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        if (out.size() > kMaxListedNames) throw TRequestError(400, "bad-value", "列表中的名称过多");
    }
    return out;
}

// A name KeyFieldOfName knows but outside these seven fields is refused the same way as an unknown
// name.
TKeyField FacetFieldOrThrow(const std::string& name) {
    const auto field = KeyFieldOfName(name);
    static const TKeyField facetable[] = {TKeyField::AU,       TKeyField::TEA,    TKeyField::FORGC,
                                          TKeyField::FIRSTORG, TKeyField::FJOUCN, TKeyField::FUND,
                                          TKeyField::CKEY};
    if (!field || std::find(std::begin(facetable), std::end(facetable), *field) == std::end(facetable))
        throw TRequestError(400, "unknown-facet", "不能分组统计的字段 " + name);
    return *field;
}

// Each item is escaped by XmlElement; root is written verbatim.
std::string ItemList(const char* root, const std::vector<std::string>& items) {
    std::string out = std::string(kXmlHead) + "<" + root + ">";
    for (const auto& item : items)
        out += XmlElement("Item", item);
    return out + "</" + root + ">";
}

} // namespace

// Commands are matched exactly, in this order, and the first match answers. Anything unmatched
// falls through to the 404 at the end.
TServiceAnswer TService::dataInterface(const std::string& command, const TFields& f,
                                       const TServiceRequest& request) const {
    if (command == "GetNewPingString") {
        TPingRequest ping;
        ping.topic = OptionalField(f, "ZtName");
        ping.discipline = OptionalField(f, "XkName");
        ping.userFields = OptionalField(f, "UserFixedField");
        ping.fixedField = OptionalField(f, "FixedField");
        ping.coreLists = OptionalField(f, "HxkField");
        // Only "1" after trimming asks for English; any other value, or no field, builds the
        // Chinese expression.
        ping.toEnglish = Trim(OptionalField(f, "ToEnglish")) == "1";
        return TextAnswer(
            BuildPingExpression(ping, [&](const std::string& zh) { return m_store->english(zh); }));
    }
    if (command == "GetEsSearch") return records(f);
    if (command == "GetEsFacets") return facets(f);
    if (command == "Get_NorixGuanZPings") return followCatalogue(f);
    if (command == "AttentionDataUpdate") return followCounts(f, request);
    if (command == "NewFundReportFactory") return fundTrends(f);
    if (command == "FundSearchLog") return fundSearchLog(f);
    // The same command serves report chapters and counts, chosen by DataType through
    // IsChapterRequest.
    if (command == "DataFactory") return IsChapterRequest(f) ? chapterData(f) : countOrSegment(f);
    if (command == "Get_NorixDir") return reportCatalogue(f);
    if (command == "Get_ServerTemplateVer") return templateVersion(f);
    if (command == "KeysTool")
        return hotWords(RequiredField(f, "Query"), Trim(RequiredField(f, "ClusterName")),
                        ClampedSize(f, "Size", kMaxListSize), OptionalField(f, "IndexName"), "KeysTool");
    // KeyWordPush always groups by CKEY and passes no index names, so hotWords searches every
    // database.
    if (command == "KeyWordPush")
        return hotWords(RequiredField(f, "query"), "CKEY", ClampedSize(f, "size", kMaxListSize), "",
                        "KeyWordPush");
    if (command == "KeyWordAutoComplete") return completion(0, f);
    if (command == "OrgAutoComplete") return completion(1, f);
    if (command == "FundAutoComplete") return completion(2, f);
    if (command == "Get_ModuleUrlInfo") return moduleUrls(request);
    if (command == "SendMail") return sendMail(f);
    // When the user is not signed in from this address, the answer is NO and the setting is not
    // read.
    if (command == "GetUserCheckNewSetUp") {
        TAccounts accounts(m_index->connection());
        const long long uid = NumberField(f, "UserID");
        return TextAnswer(signedIn(uid, request) ? accounts.checkNewSetting(uid) : "NO");
    }
    if (command == "SetUserCheckNewSetUp") {
        TAccounts accounts(m_index->connection());
        const long long uid = NumberField(f, "UserID");
        const std::string check = Trim(RequiredField(f, "Check"));
        // The && short-circuits, so the setting is written only for a signed-in user; otherwise
        // the answer is false.
        return TextAnswer(signedIn(uid, request) && accounts.setCheckNewSetting(uid, check) ? "true"
                                                                                            : "false");
    }
    throw TRequestError(404, "unknown-command", "未知的命令 " + command);
}

TServiceAnswer TService::countOrSegment(const TFields& f) const {
    const std::string keyName = Trim(OptionalField(f, "KeyName"));
    const std::string dataType = Trim(OptionalField(f, "DataType"));
    // For example, if SegmentWords returns 数据 and 挖掘, the answer is the text 数据/挖掘.
    if (keyName == "ik" && dataType == "A1")
        return TextAnswer(Join(SegmentWords(RequiredField(f, "qstr")), "/"));
    if (dataType != "S1") throw TRequestError(400, "unsupported", "不支持的数据类型 " + dataType);
    const auto counts = m_store->countByDatabase(RequiredField(f, "qstr"));
    std::string out = std::string(kXmlHead) + "<Counts>";
    const std::vector<std::string> codes = Split(RequiredField(f, "dbType"), ",");
    // The limit counts raw entries, empty ones included, before trimming.
    if (codes.size() > kMaxCountedDatabases) throw TRequestError(400, "bad-value", "数据库代码过多");
    for (const std::string& raw : codes) {
        const std::string code = Trim(raw);
        if (code.empty()) continue;
        const auto db = DatabaseOfCode(code);
        // Unknown codes keep their place with a count of 0: the client reads by position.
        const std::string name = db ? code : std::string("Unknown");
        out += XmlElement(name, std::to_string(db ? counts[*db] : 0));
    }
    return XmlAnswer(out + "</Counts>");
}

TServiceAnswer TService::records(const TFields& f) const {
    const long long pageNo = NumberField(f, "pageNumber");
    // Only the upper bound is applied here; the page number and size otherwise go to the store as
    // the client sent them.
    const long long perPage = std::min(NumberField(f, "pagePerNo"), kMaxPageSize);
    const uint32_t mask = MaskOrThrow(RequiredField(f, "indexName"));
    const std::string sort = Trim(OptionalField(f, "sortField"));
    TSortKey key = TSortKey::Year;
    bool descending = true;
    if (!sort.empty()) {
        const std::string field = sort.substr(0, sort.find('.'));
        // A sort field without a dot means descending. "RN.A" gives cited ascending, "YEAR" gives
        // year descending, and "YEAR.D.X" leaves ".D.X" as the direction and is refused.
        const std::string dir = sort.find('.') == std::string::npos ? ".D" : sort.substr(sort.find('.'));
        if ((field != "YEAR" && field != "RN") || (dir != ".D" && dir != ".A"))
            throw TRequestError(400, "bad-sort", "不支持的排序 " + sort);
        key = field == "RN" ? TSortKey::Cited : TSortKey::Year;
        descending = dir == ".D";
    }
    std::vector<std::string> wanted = ListOf(OptionalField(f, "fields"));
    // This default list is used when the client names no fields or only blank ones.
    if (wanted.empty())
        wanted = {"Id", "TI", "YEAR", "ORG", "ORGC", "RN", "FIRSTORG", "FORGC", "FJOUCN", "AU", "FUND"};
    uint32_t total = 0;
    const auto rows =
        m_store->page(RequiredField(f, "queryString"), mask, key, descending, pageNo, perPage, total);
    std::string out = std::string(kXmlHead) + "<SearchResult>" +
                      XmlElement("hitsCount", std::to_string(total)) +
                      XmlElement("pageNumber", std::to_string(pageNo)) + "<HitStatus><hits>";
    for (const TDocRow& row : rows)
        out += HitDocument(row, wanted);
    return XmlAnswer(out + "</hits></HitStatus></SearchResult>");
}

TServiceAnswer TService::facets(const TFields& f) const {
    const uint32_t mask = MaskOrThrow(RequiredField(f, "indexName"));
    const long long size = ClampedSize(f, "size", kMaxListSize);
    std::vector<TKeyField> fields;
    for (const std::string& name : ListOf(RequiredField(f, "facets")))
        fields.push_back(FacetFieldOrThrow(name));
    if (fields.empty()) throw TRequestError(400, "missing-field", "缺少分组字段");
    const std::string& expression = RequiredField(f, "queryString");
    // The lists are expected in the order of fields. at() is bounds-checked, so a shorter result
    // throws and handle answers 500.
    const auto lists = m_store->facets(expression, mask, fields, static_cast<size_t>(size));
    std::string out = std::string(kXmlHead) + "<Facets>";
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string name(KeyFieldName(fields[i]));
        out += "<" + name + ">";
        for (const auto& [value, count] : lists.at(i)) {
            // Lists end early rather than let one answer grow past its bound.
            if (out.size() > kMaxFacetAnswerBytes) break;
            out +=
                "<Item>" + XmlElement("Name", value) + XmlElement("Count", std::to_string(count)) + "</Item>";
        }
        out += "</" + name + ">";
    }
    return XmlAnswer(out + "</Facets>");
}

TServiceAnswer TService::hotWords(const std::string& query, const std::string& cluster, long long size,
                                  const std::string& indexNames, const std::string& root) const {
    const TKeyField field = FacetFieldOrThrow(cluster);
    // With no index names, the mask has one bit per database, all set; with three databases it
    // would be 0b111.
    const uint32_t mask = Trim(indexNames).empty() ? (1u << kDatabaseCount) - 1 : MaskOrThrow(indexNames);
    // Ask for more than needed: words of the query itself are no news and are left out.
    const auto values = m_store->facet(query, mask, field, static_cast<size_t>(size) + 16);
    const std::string folded = FoldText(query);
    std::string out = std::string(kXmlHead) + "<" + root + ">";
    long long n = 0;
    for (const auto& [value, count] : values) {
        if (n >= size) break;
        // Only keyword groups are filtered. A word is skipped when the folded query contains it
        // folded and in double quotes, so for a query holding "机器学习" the word 机器学习 is not offered
        // back.
        if (field == TKeyField::CKEY && folded.find("\"" + FoldText(value) + "\"") != std::string::npos)
            continue;
        out += "<Item>" + XmlElement("Key", value) + XmlElement("Value", std::to_string(count)) + "</Item>";
        ++n;
    }
    return XmlAnswer(out + "</" + root + ">");
}

TServiceAnswer TService::completion(int kind, const TFields& f) const {
    // Kinds 0, 1 and 2 come from the keyword, organisation and fund completion commands; at most
    // 100 items are returned.
    const long long size = ClampedSize(f, "size", 100);
    return XmlAnswer(ItemList("AutoComplete",
                              m_store->complete(kind, RequiredField(f, "query"), static_cast<size_t>(size))));
}

// Failures are plain-text messages with status 200, not error documents. Only the text true means
// the mail was written to the outbox, whose write returns an empty string on failure.
TServiceAnswer TService::sendMail(const TFields& f) const {
    const std::string to = Trim(RequiredField(f, "EmailAddr"));
    if (!IsMailAddress(to)) return TextAnswer("邮件地址无效");
    if (m_outbox.write(to, RequiredField(f, "EmailTitle"), RequiredField(f, "EmailContent")).empty())
        return TextAnswer("邮件无法写入发件箱");
    return TextAnswer("true");
}

TServiceAnswer TService::moduleUrls(const TServiceRequest& request) const {
    const std::string base =
        "http://" + (request.host.empty() ? std::string("127.0.0.1") : request.host) + "/mds/pages/";
    const auto url = [&](const char* page) { return XmlElement("URL", base + page); };
    // URL2 ends at id= with no value, unlike the other entries, which name whole pages.
    return XmlAnswer(std::string(kXmlHead) + "<UrlList><FreeResources>" +
                     XmlElement("URL2", base + "record?id=") + "</FreeResources><MyAttention>" +
                     url("attention") + "</MyAttention><News>" + url("news") + "</News><AcademicSearch>" +
                     url("search") + "</AcademicSearch><CheckNew>" + url("checknew") + "</CheckNew><Video>" +
                     url("video") + "</Video></UrlList>");
}

} // namespace norix::server
