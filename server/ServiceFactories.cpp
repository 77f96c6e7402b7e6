// DataFactory.ashx (search sets, organizations of an author, topic recommendation) and
// GuidanceFactory.ashx (navigation in the knowledge bases).

#include "Service.h"
#include "TextUtil.h"

#include <algorithm>

namespace norix::server {

namespace {

// Same XML declaration that authorOrgs, recommend and guidanceFactory put in front of their
// documents; searchSet's answer leaves it out.
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Upper bound for the page sizes (pagerecno) and the navigation count (count) that this file reads
// from the request.
constexpr long long kMaxPageSize = 1000;

/// Names inside one search-set record are joined by "@"; a literal "@" is doubled.
std::string AtJoined(const std::vector<std::string>& names) {
    // Each name's "@" is doubled before the join, so {"A@B", "C"} becomes "A@@B@C" and the client
    // can split on single "@" only.
    std::vector<std::string> escaped;
    for (const auto& n : names)
        escaped.push_back(ReplaceAll(n, "@", "@@"));
    return Join(escaped, "@");
}

// Collects the ids of a hit set into a vector, in the order that forEach visits them, so that they
// can be counted and sliced into pages.
std::vector<uint32_t> Ids(const TBitset& hits) {
    std::vector<uint32_t> ids;
    hits.forEach([&](uint32_t id) { ids.push_back(id); });
    return ids;
}

// Returns ids[first, first+count), shortened at the end of the vector; for example, 5 ids with
// first 3 and count 10 give ids 3 and 4. A first at or past the end gives an empty page.
std::vector<uint32_t> Slice(const std::vector<uint32_t>& ids, size_t first, size_t count) {
    if (first >= ids.size()) return {};
    return std::vector<uint32_t>(ids.begin() + static_cast<long>(first),
                                 ids.begin() + static_cast<long>(std::min(ids.size(), first + count)));
}

} // namespace

// Dispatches on "type": 2 is a search-set page, 6 a recommendation, and 1 either a report chapter
// in Word form (when "key" is present) or an author's organisations. Any other type is a 400
// error. The answer is labelled with the type.
TServiceAnswer TService::dataFactory(const TFields& f) const {
    const std::string type = Trim(RequiredField(f, "type"));
    TServiceAnswer answer;
    if (type == "2")
        answer = searchSet(f);
    else if (type == "1")
        answer = f.count("key") ? chapterWord(f) : authorOrgs(f); // report chapters carry their key
    else if (type == "6")
        answer = recommend(f);
    else
        throw TRequestError(400, "unknown-type", "未知的请求类型 " + type);
    answer.label = "type=" + type;
    return answer;
}

// Answers one page of hits as Record elements, behind two meta lines with the total hit count.
// dbType 10, 12 and 13 search the knowledge bases of organisations, experts and funds; any other
// code must be the kbCode of a document database.
TServiceAnswer TService::searchSet(const TFields& f) const {
    const std::string dbType = Trim(RequiredField(f, "dbType"));
    // Clamped to 1..1000, so the page arithmetic below never multiplies by zero or by an unbounded
    // size.
    const long long size = std::clamp<long long>(NumberField(f, "pagerecno"), 1, kMaxPageSize);
    const long long pageNo = NumberField(f, "pageno");
    // The client sends "+" as "~^~" so that no form decoder can turn it into a blank.
    const std::string qstr = ReplaceAll(RequiredField(f, "qstr"), "~^~", "+");
    TTarget target;
    std::string dbName;
    if (dbType == "10") {
        target = TTarget::Orgs;
        dbName = "mds_org";
    } else if (dbType == "12") {
        target = TTarget::Experts;
        dbName = "mds_experts";
    } else if (dbType == "13") {
        target = TTarget::Funds;
        dbName = "mds_fund";
    } else {
        // Empty kbCodes are skipped, so a database without a code can never be picked by an empty
        // dbType.
        const auto it = std::find_if(kDatabases.begin(), kDatabases.end(), [&](const TDatabaseInfo& d) {
            return !d.kbCode.empty() && d.kbCode == dbType;
        });
        if (it == kDatabases.end())
            throw TRequestError(400, "unknown-database", "未知的数据库代码 " + dbType);
        target = TTarget::Docs;
        dbName = std::string(it->indexName);
    }
    // Pages count from 1; page 0 is the first page as well (the client asks 0, 2, 3, ...).
    const size_t first = static_cast<size_t>(std::max<long long>(pageNo - 1, 0)) * static_cast<size_t>(size);
    size_t total = 0;
    std::string records;
    if (target == TTarget::Docs) {
        // Position of the matching database in kDatabases; the lookup above has already proved
        // that one exists. The position picks its count and its one-bit mask (1u << db).
        const int db =
            static_cast<int>(std::find_if(kDatabases.begin(), kDatabases.end(),
                                          [&](const TDatabaseInfo& d) { return d.kbCode == dbType; }) -
                             kDatabases.begin());
        const auto hits = m_store->select(qstr);
        total = hits->countByDatabase()[static_cast<size_t>(db)];
        // The records are taken in id order, restricted to this one database's bit.
        if (pageNo >= 0)
            for (const TDocRow& row : hits->inIdOrder(1u << db, first, static_cast<size_t>(size)))
                records += "<Record id=\"" + XmlEscape(row.ident) + "\"><![CDATA[" + CdataEscape(row.title) +
                           "]]></Record>\n";
    } else {
        const TSearchIndex& kb = m_store->knowledgeBases();
        // The whole knowledge-base result is expanded to ids, so the total is exact and the page
        // is sliced here rather than in the index.
        const std::vector<uint32_t> ids = Ids(kb.evaluate(target, qstr));
        total = ids.size();
        const auto page = pageNo < 0 ? std::vector<uint32_t>() : Slice(ids, first, static_cast<size_t>(size));
        for (const TKbRow& row : kb.fetchKb(target, page)) {
            // The main name comes first, then its variants, then its old names; AtJoined keeps a
            // literal "@" within any of them apart from the separator.
            std::vector<std::string> names{row.name};
            names.insert(names.end(), row.variants.begin(), row.variants.end());
            names.insert(names.end(), row.oldNames.begin(), row.oldNames.end());
            records += "<Record id=\"" + std::to_string(row.id) + "\"><![CDATA[" +
                       CdataEscape(AtJoined(names)) + "]]></Record>\n";
        }
    }
    // DbnameCount reads "name:total," with a trailing comma, for example "mds_org:42,".
    return XmlAnswer("<meta name=\"TotalHitRec\" content=\"" + std::to_string(total) + "\">\n" +
                     "<meta name=\"DbnameCount\" content=\"" + dbName + ":" + std::to_string(total) +
                     ",\">\n" + records);
}

// Serves only dbType 19 with fmtType 2. For every expert whose name matches qstr (with "~^~"
// turned back into "+"), it emits the name and the organisations, joined by "%".
TServiceAnswer TService::authorOrgs(const TFields& f) const {
    const std::string dbType = Trim(RequiredField(f, "dbType"));
    const std::string fmtType = Trim(OptionalField(f, "fmtType"));
    if (dbType != "19" || fmtType != "2")
        throw TRequestError(400, "unsupported", "只支持作者相关机构（dbType=19, fmtType=2）");
    std::string out = std::string(kXmlHead) + "<AuthorOrgs>";
    for (const TKbRow& expert :
         m_store->knowledgeBases().expertsNamed(ReplaceAll(RequiredField(f, "qstr"), "~^~", "+"))) {
        out += "<Record><姓名>" + XmlEscape(expert.name) + "</姓名><单位名称><![CDATA[" +
               CdataEscape(Join(expert.orgs, "%")) + "]]></单位名称></Record>";
    }
    return XmlAnswer(out + "</AuthorOrgs>");
}

TServiceAnswer TService::recommend(const TFields& f) const {
    // Unlike searchSet, 0 is allowed here, and the facet is then asked for no entries.
    const long long size = std::clamp<long long>(NumberField(f, "pagerecno"), 0, kMaxPageSize);
    const bool orgs = Trim(OptionalField(f, "showup")) == "true";
    // Sets one bit per database index below kDatabaseCount, so the facet covers every database.
    const uint32_t chinese = (1u << kDatabaseCount) - 1;
    std::string out = std::string(kXmlHead) + "<Recommend>";
    // showup=true ranks organisations (FORGC), anything else ranks authors (AU). Only the values
    // are sent; the counts are dropped, but the most-frequent-first order is kept.
    for (const auto& [name, count] :
         m_store->facet(RequiredField(f, "qstr"), chinese, orgs ? TKeyField::FORGC : TKeyField::AU,
                        static_cast<size_t>(size)))
        out += "<Item><Key>" + XmlEscape(name) + "</Key></Item>";
    return XmlAnswer(out + "</Recommend>");
}

// Types 1, 2 and 4 look up organisations, experts and funds under the request fields orgroot,
// auroot and funroot; type 3 lists words containing keyroot. The field name is also the XML
// element that wraps the result. At most count names are returned, joined by "%".
TServiceAnswer TService::guidanceFactory(const TFields& f) const {
    const std::string type = Trim(RequiredField(f, "type"));
    const long long count = std::clamp<long long>(NumberField(f, "count"), 0, kMaxPageSize);
    std::string root;
    std::vector<std::string> names;
    const TSearchIndex& kb = m_store->knowledgeBases();
    // Evaluates the expression against one knowledge base, keeps the first count ids and appends
    // their main names to names.
    const auto kbNames = [&](TTarget target, const std::string& expression) {
        const auto ids = Slice(Ids(kb.evaluate(target, expression)), 0, static_cast<size_t>(count));
        for (const TKbRow& row : kb.fetchKb(target, ids))
            names.push_back(row.name);
    };
    if (type == "1") {
        root = "orgroot";
        kbNames(TTarget::Orgs, RequiredField(f, root));
    } else if (type == "2") {
        root = "auroot";
        kbNames(TTarget::Experts, RequiredField(f, root));
    } else if (type == "3") {
        root = "keyroot";
        names = kb.wordsContaining(RequiredField(f, root), static_cast<size_t>(count));
    } else if (type == "4") {
        root = "funroot";
        kbNames(TTarget::Funds, RequiredField(f, root));
    } else {
        throw TRequestError(400, "unknown-type", "未知的导航类型 " + type);
    }
    // "%" is the separator in the answer, so it is removed from every name first: "A%B" and "C"
    // become "AB%C".
    std::vector<std::string> cleaned;
    for (const auto& n : names)
        cleaned.push_back(ReplaceAll(n, "%", ""));
    TServiceAnswer answer = XmlAnswer(std::string(kXmlHead) + "<Guidance><" + root + "><![CDATA[" +
                                      CdataEscape(Join(cleaned, "%")) + "]]></" + root + "></Guidance>");
    answer.label = "type=" + type;
    return answer;
}

} // namespace norix::server
