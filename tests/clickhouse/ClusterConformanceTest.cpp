// One table of requests against the embedded store and a two-shard cluster built from the same
// demo seed: every answer must be the same to the byte.

#include "ClusterFixture.h"
#include "TextUtil.h"
#include "report/ChapterCatalogue.h"
#include "service/RequestLayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace norix::server::test {
namespace {

using ::testing::HasSubstr;
using TFields = std::vector<std::pair<std::string, std::string>>;

// Ten database codes; kAllIndexes lists ten index names in the matching order.
constexpr const char* kAllDatabases = "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY";
constexpr const char* kAllIndexes =
    "ov_mds_chn_qikan,ov_mds_chn_xuewei,ov_mds_chn_huiyi,ov_mds_chn_cstad,"
    "ov_mds_chn_zhuanli,ov_mds_en_zhuanli,ov_mds_chn_biaozhun,ov_mds_chn_claw,"
    "ov_mds_en_qikan,ov_mds_en_huiyi";

// Form-encodes each name and value and joins the pairs with "&" in the order given, with no
// leading separator.
std::string Body(const TFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + EncodeFormValue(name) + "=" + EncodeFormValue(value);
    return body;
}

TServiceRequest Data(const std::string& command, const TFields& fields) {
    // Both address fields are loopback, the same for each request, so the two stores see identical
    // callers.
    return {"NorixDataInterface.ashx", command, Body(fields), "127.0.0.1", "127.0.0.1"};
}

TServiceRequest Count(const std::string& query) {
    // A count over every database with key k2.1.1, the request run for each expression.
    return Data("DataFactory",
                {{"dbType", kAllDatabases}, {"DataType", "S1"}, {"KeyName", "k2.1.1"}, {"qstr", query}});
}

// Defaults: the first page, all ten indexes and 20 records a page; the field list is fixed, so
// both stores must return the same columns.
TServiceRequest Page(const std::string& query, const std::string& sort, long long page = 0,
                     const std::string& index = kAllIndexes, long long per = 20) {
    return Data(
        "GetEsSearch",
        {{"pageNumber", std::to_string(page)},
         {"pagePerNo", std::to_string(per)},
         {"indexName", index},
         {"queryString", query},
         {"sortField", sort},
         {"fields", "Id,TI,YEAR,ORG,TITLE,ORGC,RN,FIRSTORG,FORGC,FJOUCN,AU,TEA,FUND,KEYWORD,ABSTRACT,DB"}});
}

TServiceRequest Facets(const std::string& query, const std::string& facets,
                       const std::string& index = kAllIndexes, const std::string& size = "3000") {
    return Data("GetEsFacets",
                {{"indexName", index}, {"queryString", query}, {"facets", facets}, {"size", size}});
}

/// Expressions over every kind of clause the cluster answers: phrases in the default fields and
/// in each text field (Chinese, English, across a barrier, as a prefix), key fields exact and
/// by prefix, years and citations as values and ranges, and the operators.
const std::vector<std::string> kExpressions{
    R"("数据")",
    R"("data")",
    R"("数据挖掘")",
    R"("深度学")",
    R"(TITLE:"纳米材料")",
    R"(KEYWORD:"big data")",
    R"(KEYWORD:"数据；挖掘")",
    R"(KEYWORD:"挖掘 机器")",
    R"(ABSTRACT:"研究")",
    R"(TITLE:deep*)",
    R"(TITLE:"A study of sem"*)",
    R"(AU:"朱嘉欣")",
    R"(AU:朱*)",
    R"(FORGC:"清华大学" OR FORGC:"上海交通大学")",
    R"(FIRSTORG:"华中农业大学")",
    R"(FJOUCN:"软件学报")",
    R"(FUND:"国家自然科学基金" AND YEAR:[2015 TO 2020])",
    R"(CKEY:"数据挖掘" AND CORE:1)",
    R"(PUBLISHER:SCI NOT PUBLISHER:EI)",
    R"(ZCID:TP3*)",
    R"(FUNDSUPPORT:1)",
    R"(ORG_ANYNAME:"清华大学")",
    R"(ORG_ANYNAME:"上海交大" OR ORG_ANYNAME:"京师大学堂")",
    R"(ORG_ANYNAME:Huazhong*)",
    R"(FUND_ANYNAME:"自然科学" AND "数据")",
    R"(FUND_ANYNAME:"NSFC")",
    R"(YEAR:2018)",
    R"(RN:[10 TO 50])",
    R"(("数据" OR "学习") AND NOT TITLE:"分析")",
    R"("数据" -AU:"朱嘉欣")",
    R"(TITLE:"，。")",
    R"(YEAR:abc)",
    R"(TITLE:"unterminated)",
};

/// Values meant to break out of a string literal or a format; they must find what they say.
const std::vector<std::string> kHostile{
    R"(AU:"O'Brien")",
    R"(AU:"\'; DROP TABLE doc_local; --")",
    R"(TITLE:"a\\' OR 1=1 --")",
    R"(FJOUCN:"end\ of\\ literal\0")",
    R"(CKEY:"tab	and
newline")",
    R"(FORGC:"x' OR '1'='1")",
    R"(AU:\*)",
    R"(TITLE:"%s%n{0}")",
    R"(ORG_ANYNAME:"x') OR 1=1 --")",
};

TServiceRequest Factory(const std::string& endpoint, const TFields& fields) {
    // Requests to endpoints other than the data interface, so they carry no command.
    return {endpoint, "", Body(fields), "127.0.0.1", "127.0.0.1"};
}

TServiceRequest SearchSet(const std::string& dbType, const std::string& query, long long pageNo,
                          long long perPage = 200) {
    return Factory("DataFactory.ashx", {{"type", "2"},
                                        {"dbType", dbType},
                                        {"qstr", ReplaceAll(query, "+", "~^~")},
                                        {"pagerecno", std::to_string(perPage)},
                                        {"pageno", std::to_string(pageNo)},
                                        {"fmtType", "0"},
                                        {"showup", "false"},
                                        {"uid", "0"}});
}

TServiceRequest Recommend(const std::string& query, bool orgs) {
    return Factory("DataFactory.ashx", {{"type", "6"},
                                        {"dbType", "101"},
                                        {"fmtType", "0"},
                                        {"qstr", query},
                                        {"pageno", "0"},
                                        {"pagerecno", "20"},
                                        {"CacheState", "0"},
                                        {"showup", orgs ? "true" : "false"}});
}

TServiceRequest Catalogue(int type, const std::string& field, const std::string& subject) {
    TFields fields{{"DirType", std::to_string(type)}};
    for (const char* name : {"JgName", "ZtName", "XkName", "RwName", "JjName", "UserFixedField", "HxkField",
                             "ToChinese", "ToEnglish", "JgName2", "QkField", "HyField"})
        fields.push_back({name, name == field ? subject : std::string()});
    return Data("Get_NorixDir", fields);
}

/// Every chapter of a report as the client fetches it: Word chapters from DataFactory.ashx,
/// grids and charts from the DataFactory command, each with the catalogue's fields.
std::vector<TServiceRequest> ChapterRequests(const TService& service, const TServiceRequest& catalogue) {
    // The chapter list comes from the embedded store only, so both stores are then asked the same
    // chapters.
    const TServiceAnswer answer = service.handle(catalogue);
    EXPECT_EQ(answer.status, 200) << answer.body;
    std::vector<TServiceRequest> out;
    for (const auto& c : norix::ParseCatalogue(answer.body, "20", nullptr)) {
        // "@Word" chapters go to DataFactory.ashx as type 1 with a file name; showup is "qkrn" for
        // key k3.1.8 and "true" for the rest.
        if (c->ResultType == "@Word")
            out.push_back(Factory("DataFactory.ashx", {{"type", "1"},
                                                       {"dbType", c->dbType},
                                                       {"fmtType", c->fmtType},
                                                       {"qstr", ReplaceAll(c->PingString, "+", "~^~")},
                                                       {"pageno", "0"},
                                                       {"pagerecno", "20"},
                                                       {"CacheState", "1"},
                                                       {"showup", c->KeyName == "k3.1.8" ? "qkrn" : "true"},
                                                       {"filename", "1.doc"},
                                                       {"key", c->KeyName},
                                                       {"uid", "1"}}));
        else
            out.push_back(Data("DataFactory", {{"dbType", c->dbType},
                                               {"fmtType", c->fmtType},
                                               {"pagerecno", "20"},
                                               {"CacheState", c->CacheState},
                                               {"ResultType", c->ResultType},
                                               {"DataType", c->DataType},
                                               {"qstr", c->PingString},
                                               {"KeyName", c->KeyName},
                                               {"ClusterName", c->ClusterName},
                                               {"ecFieldName", c->ecFieldName},
                                               {"OtherParam", c->OtherParam}}));
    }
    return out;
}

TServiceRequest FundTrend(const std::string& query, const std::string& words) {
    // Fixed years 2008 to 2024 and user and registration 1, so only the query and theme words
    // differ.
    return Data("NewFundReportFactory", {{"UserId", "1"},
                                         {"RegId", "1"},
                                         {"Query", query},
                                         {"ThemeKeys", words},
                                         {"StartYear", "2008"},
                                         {"EndYear", "2024"}});
}

/// Requests whose answers come from the knowledge bases, the report chapters and the fund
/// trends; the chapters are those the embedded store's catalogues list.
std::vector<TServiceRequest> KnowledgeAndReportTable(const TService& embedded) {
    std::vector<TServiceRequest> table;
    // Four knowledge roots; the last search carries a quote meant to break out of a literal.
    const std::pair<const char*, const char*> navigations[] = {{"orgroot", "NAME:大学 OR OLDNAME:大学"},
                                                               {"orgroot", "NAME:清华*"},
                                                               {"auroot", "NAME:朱*"},
                                                               {"keyroot", "数据"},
                                                               {"funroot", "NAME:\"自然科学\""},
                                                               {"orgroot", "NAME:\"x' OR 1=1\""}};
    const std::map<std::string, std::string> navigationType{
        {"orgroot", "1"}, {"auroot", "2"}, {"keyroot", "3"}, {"funroot", "4"}};
    for (const auto& [root, value] : navigations)
        table.push_back(Factory("GuidanceFactory.ashx",
                                {{"type", navigationType.at(root)}, {root, value}, {"count", "100"}}));
    // Three databases by pages 0, 2 and -1 at 5 records a page: nine requests, one with a negative
    // page.
    for (const char* dbType : {"10", "12", "13"})
        for (long long pageNo : {0, 2, -1})
            table.push_back(
                SearchSet(dbType, "(NAME:\"大学\") OR (NAME:\"国家\") OR (NAME:\"朱\")", pageNo, 5));
    // A query starting with a space.
    table.push_back(SearchSet("10", " (NAME:\"清华\") OR (OLDNAME:\"清华学堂\")", 0));
    // Two databases by three pages at 25 records a page.
    for (const char* dbType : {"204", "102"})
        for (long long pageNo : {0, 2, 3})
            table.push_back(SearchSet(dbType, "\"数据\"", pageNo, 25));
    table.push_back(Factory("DataFactory.ashx", {{"type", "1"},
                                                 {"dbType", "19"},
                                                 {"qstr", "朱嘉欣"},
                                                 {"pagerecno", "200"},
                                                 {"pageno", "0"},
                                                 {"fmtType", "2"},
                                                 {"showup", "false"},
                                                 {"uid", "1"}}));
    // Each list, organizations and the other one, with a plain phrase and a value holding a quote:
    // four requests.
    for (bool orgs : {true, false}) {
        table.push_back(Recommend("\"数据\"", orgs));
        table.push_back(Recommend("AU:\"O'Brien\"", orgs));
    }
    // Each catalogue request is followed by all chapters its answer lists.
    for (const TServiceRequest& catalogue :
         {Catalogue(1, "JgName", "清华大学"), Catalogue(3, "ZtName", "数据挖掘"),
          Catalogue(4, "JjName", "国家自然科学基金")}) {
        table.push_back(catalogue);
        for (TServiceRequest& chapter : ChapterRequests(embedded, catalogue))
            table.push_back(std::move(chapter));
    }
    // Theme words split by a comma, a space and a full-width semicolon, one of them found nowhere.
    table.push_back(FundTrend("(FUND_ANYNAME:\"国家自然科学基金\")", "数据挖掘,机器学习 深度学习；无此词"));
    table.push_back(FundTrend("\"数据\" AND YEAR:[2015 TO 2020]", "大数据"));
    // An unterminated quote must fail the same way on both stores.
    table.push_back(FundTrend("TITLE:\"unterminated", "数据"));
    return table;
}

std::vector<TServiceRequest> RequestTable() {
    std::vector<TServiceRequest> table;
    // Counts for all 33 expressions and 9 hostile values: 42 requests.
    for (const std::string& e : kExpressions)
        table.push_back(Count(e));
    for (const std::string& e : kHostile)
        table.push_back(Count(e));
    // Five sorts, the empty one included, by three pages: 15 requests.
    for (const char* sort : {"YEAR.D", "YEAR.A", "RN.D", "RN.A", ""}) {
        table.push_back(Page(R"("数据")", sort));
        table.push_back(Page(R"("数据")", sort, 3, "ov_mds_chn_qikan,ov_mds_chn_xuewei"));
        table.push_back(Page(R"(FUND:"国家自然科学基金")", sort, 1, kAllIndexes, 50));
    }
    table.push_back(Page(R"("data")", "YEAR.D", 0, "ov_mds_en_qikan"));
    // A page far past the last hit, a negative page and a sort field outside the YEAR and RN ones.
    table.push_back(Page(R"("数据")", "YEAR.D", 10000));
    table.push_back(Page(R"(TITLE:"无此词")", "YEAR.D", -1));
    table.push_back(Page(R"("数据")", "TITLE.D"));
    for (const std::string& e : kHostile)
        table.push_back(Page(e, "RN.D"));
    table.push_back(Facets(R"("数据")", "FORGC,AU,FJOUCN,FUND"));
    // One index and a size of 10; the line after uses English indexes and other groups.
    table.push_back(Facets(R"("数据")", "FORGC,AU,FJOUCN,FUND", "ov_mds_chn_qikan", "10"));
    table.push_back(Facets(R"("data")", "FIRSTORG,AU", "ov_mds_en_qikan,ov_mds_en_huiyi"));
    table.push_back(Facets(R"(YEAR:[2010 TO 2020])", "CKEY,TEA,FUND"));
    // Groups in an order other than their numbers, one of them twice: each list in its place.
    table.push_back(Facets(R"("数据")", "FUND,AU,FORGC,AU"));
    // A facet size of "0".
    table.push_back(Facets(R"(AU:"朱嘉欣")", "FORGC,AU,FJOUCN,FUND", kAllIndexes, "0"));
    for (const std::string& e : kHostile)
        table.push_back(Facets(e, "AU,CKEY"));
    table.push_back(Data("KeysTool", {{"Query", R"("数据挖掘")"}, {"ClusterName", "CKEY"}, {"Size", "20"}}));
    table.push_back(Data("KeyWordPush", {{"query", R"("机器学习")"}, {"size", "10"}}));
    for (const char* command : {"KeyWordAutoComplete", "OrgAutoComplete", "FundAutoComplete"})
        for (const char* prefix : {"数据", "DATA", "清", "国家自然", "Hua", "", "zzz", "'", "\\"})
            table.push_back(Data(command, {{"query", prefix}, {"size", "20"}}));
    table.push_back({"UserFactory.ashx", "", Body({{"type", "udinfo"}}), "127.0.0.1", "127.0.0.1"});
    // A ping whose ZtName holds two words split by "%", with ToEnglish set.
    table.push_back(Data("GetNewPingString", {{"ZtName", "数据挖掘%机器学习"},
                                              {"XkName", ""},
                                              {"UserFixedField", ""},
                                              {"FixedField", ""},
                                              {"HxkField", ""},
                                              {"ToEnglish", "1"}}));
    return table;
}

class ClusterConformance : public ::testing::Test {
protected:
    // Each test of this fixture is skipped when no ClickHouse node is available.
    void SetUp() override {
        const std::string missing = MissingClickHouse();
        if (!missing.empty()) GTEST_SKIP() << "ClickHouse tests skipped: " << missing;
    }
};

TEST_F(ClusterConformance, EveryRequestOfTheTableAnswersTheSameOnBothStores) {
    TDemoPair& pair = DemoPair();
    // An answer counts as finding something if it holds a hit, a facet item, or an element whose
    // text is a positive integer and whose closing tag starts with a capital letter.
    static const std::regex kFoundSomething("<hit>|<Item>|>[1-9][0-9]*</[A-Z]");
    size_t nonEmpty = 0;
    for (const TServiceRequest& request : RequestTable()) {
        const TServiceAnswer a = pair.embedded->handle(request);
        const TServiceAnswer b = pair.cluster->handle(request);
        // Status and body must match exactly; the command and body in the message name the request
        // that differs.
        EXPECT_EQ(a.status, b.status) << request.command << " " << request.body;
        EXPECT_EQ(a.body, b.body) << request.command << " " << request.body;
        if (a.status == 200 && std::regex_search(a.body, kFoundSomething)) ++nonEmpty;
    }
    // Hostile values and missing prefixes find nothing by design; the rest must find something.
    EXPECT_GT(nonEmpty, RequestTable().size() / 3);
}

TEST_F(ClusterConformance, HostileValuesLeaveTheStoreWhole) {
    TDemoPair& pair = DemoPair();
    // A baseline count, read again after the hostile values; an equal body shows none of them
    // changed the stored data.
    const std::string before = pair.cluster->handle(Count(R"("数据")")).body;
    EXPECT_THAT(before, HasSubstr("<CHNQK>"));
    for (const std::string& e : kHostile) // each reaches the store: none is a syntax error
        EXPECT_THAT(pair.cluster->handle(Count(e)).body, HasSubstr("<Counts>")) << e;
    EXPECT_EQ(pair.cluster->handle(Count(R"("数据")")).body, before);
    // The quote must be searched as written: an author with that name is absent, giving zero in
    // CHNQK.
    EXPECT_THAT(pair.cluster->handle(Count(R"(AU:"O'Brien")")).body, HasSubstr("<CHNQK>0</CHNQK>"));
}

TEST_F(ClusterConformance, KnowledgeBasesReportChaptersAndFundTrendsAnswerTheSameOnBothStores) {
    TDemoPair& pair = DemoPair();
    // A figure, a name or a table row: an answer that holds something found.
    static const std::regex kFoundSomething(R"(>[1-9][0-9]*<|<!\[CDATA\[[^\]]|<Key>|<w:tr>)");
    const auto table = KnowledgeAndReportTable(*pair.embedded);
    size_t chapters = 0, nonEmpty = 0;
    for (const TServiceRequest& request : table) {
        const TServiceAnswer a = pair.embedded->handle(request);
        const TServiceAnswer b = pair.cluster->handle(request);
        EXPECT_EQ(a.status, b.status) << request.endpoint << " " << request.command << " " << request.body;
        EXPECT_EQ(a.body, b.body) << request.endpoint << " " << request.command << " " << request.body;
        // Only chapter requests carry "KeyName=" or "key=" in their body, so this counts the
        // report chapters in the table.
        if (request.body.find("KeyName=") != std::string::npos ||
            request.body.find("key=") != std::string::npos)
            ++chapters;
        if (a.status == 200 && std::regex_search(a.body, kFoundSomething)) ++nonEmpty;
    }
    // Three whole reports, and most answers find something: equal empty answers prove nothing.
    EXPECT_GT(chapters, 30u);
    EXPECT_GT(nonEmpty, table.size() * 2 / 3);
}

TEST_F(ClusterConformance, WebPagesAnswerTheSameOnBothStores) {
    TDemoPair& pair = DemoPair();
    std::smatch found;
    // The record id is taken from the first record of a one-record search on the embedded store,
    // so the record page asks for an id known to exist.
    const std::string set = pair.embedded->handle(SearchSet("204", "\"数据\"", 0, 1)).body;
    ASSERT_TRUE(std::regex_search(set, found, std::regex("<Record id=\"([^\"]+)\">"))) << set;
    const std::string ident = found[1];
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> pages{
        {"news", {}},
        {"video", {}},
        {"search", {{"q", "数据"}}},
        {"search", {{"q", "数据"}, {"sort", "cited"}, {"page", "2"}}},
        {"search", {{"q", "(数据"}}},
        {"checknew", {{"q", "数据，挖掘 学习"}}},
        {"checknew", {{"q", "无此词"}}},
        {"record", {{"id", ident}}},
        {"record", {{"id", "x' OR 1=1"}}},
    };
    for (const auto& [name, params] : pages) {
        const TServiceAnswer a = pair.embedded->webPage(name, params, "127.0.0.1");
        const TServiceAnswer b = pair.cluster->webPage(name, params, "127.0.0.1");
        EXPECT_EQ(a.status, b.status) << name;
        EXPECT_EQ(a.body, b.body) << name;
    }
    // Equal pages could both be empty, so the cluster's news page must hold its hot-words heading
    // and the record page must show the id asked for.
    EXPECT_THAT(pair.cluster->webPage("news", {}, "127.0.0.1").body, HasSubstr("年热词"));
    EXPECT_THAT(pair.cluster->webPage("record", {{"id", ident}}, "127.0.0.1").body, HasSubstr(ident));
}

} // namespace
} // namespace norix::server::test
