// One table of requests against the embedded store and a two-shard cluster built from the same
// demo seed: every answer must be the same to the byte.

#include "ClusterFixture.h"
#include "TextUtil.h"
#include "service/RequestLayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace norix::server::test {
namespace {

using ::testing::HasSubstr;
using TFields = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kAllDatabases = "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY";
constexpr const char* kAllIndexes =
    "ov_mds_chn_qikan,ov_mds_chn_xuewei,ov_mds_chn_huiyi,ov_mds_chn_cstad,"
    "ov_mds_chn_zhuanli,ov_mds_en_zhuanli,ov_mds_chn_biaozhun,ov_mds_chn_claw,"
    "ov_mds_en_qikan,ov_mds_en_huiyi";

std::string Body(const TFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + EncodeFormValue(name) + "=" + EncodeFormValue(value);
    return body;
}

TServiceRequest Data(const std::string& command, const TFields& fields) {
    return {"NorixDataInterface.ashx", command, Body(fields), "127.0.0.1", "127.0.0.1"};
}

TServiceRequest Count(const std::string& query) {
    return Data("DataFactory",
                {{"dbType", kAllDatabases}, {"DataType", "S1"}, {"KeyName", "k2.1.1"}, {"qstr", query}});
}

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

std::vector<TServiceRequest> RequestTable() {
    std::vector<TServiceRequest> table;
    for (const std::string& e : kExpressions)
        table.push_back(Count(e));
    for (const std::string& e : kHostile)
        table.push_back(Count(e));
    for (const char* sort : {"YEAR.D", "YEAR.A", "RN.D", "RN.A", ""}) {
        table.push_back(Page(R"("数据")", sort));
        table.push_back(Page(R"("数据")", sort, 3, "ov_mds_chn_qikan,ov_mds_chn_xuewei"));
        table.push_back(Page(R"(FUND:"国家自然科学基金")", sort, 1, kAllIndexes, 50));
    }
    table.push_back(Page(R"("data")", "YEAR.D", 0, "ov_mds_en_qikan"));
    table.push_back(Page(R"("数据")", "YEAR.D", 10000));
    table.push_back(Page(R"(TITLE:"无此词")", "YEAR.D", -1));
    table.push_back(Page(R"("数据")", "TITLE.D"));
    for (const std::string& e : kHostile)
        table.push_back(Page(e, "RN.D"));
    table.push_back(Facets(R"("数据")", "FORGC,AU,FJOUCN,FUND"));
    table.push_back(Facets(R"("数据")", "FORGC,AU,FJOUCN,FUND", "ov_mds_chn_qikan", "10"));
    table.push_back(Facets(R"("data")", "FIRSTORG,AU", "ov_mds_en_qikan,ov_mds_en_huiyi"));
    table.push_back(Facets(R"(YEAR:[2010 TO 2020])", "CKEY,TEA,FUND"));
    table.push_back(Facets(R"(AU:"朱嘉欣")", "FORGC,AU,FJOUCN,FUND", kAllIndexes, "0"));
    for (const std::string& e : kHostile)
        table.push_back(Facets(e, "AU,CKEY"));
    table.push_back(Data("KeysTool", {{"Query", R"("数据挖掘")"}, {"ClusterName", "CKEY"}, {"Size", "20"}}));
    table.push_back(Data("KeyWordPush", {{"query", R"("机器学习")"}, {"size", "10"}}));
    for (const char* command : {"KeyWordAutoComplete", "OrgAutoComplete", "FundAutoComplete"})
        for (const char* prefix : {"数据", "DATA", "清", "国家自然", "Hua", "", "zzz", "'", "\\"})
            table.push_back(Data(command, {{"query", prefix}, {"size", "20"}}));
    table.push_back({"UserFactory.ashx", "", Body({{"type", "udinfo"}}), "127.0.0.1", "127.0.0.1"});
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
    void SetUp() override {
        const std::string missing = MissingClickHouse();
        if (!missing.empty()) GTEST_SKIP() << "ClickHouse tests skipped: " << missing;
    }
};

TEST_F(ClusterConformance, EveryRequestOfTheTableAnswersTheSameOnBothStores) {
    TDemoPair& pair = DemoPair();
    static const std::regex kFoundSomething("<hit>|<Item>|>[1-9][0-9]*</[A-Z]");
    size_t nonEmpty = 0;
    for (const TServiceRequest& request : RequestTable()) {
        const TServiceAnswer a = pair.embedded->handle(request);
        const TServiceAnswer b = pair.cluster->handle(request);
        EXPECT_EQ(a.status, b.status) << request.command << " " << request.body;
        EXPECT_EQ(a.body, b.body) << request.command << " " << request.body;
        if (a.status == 200 && std::regex_search(a.body, kFoundSomething)) ++nonEmpty;
    }
    // Hostile values and missing prefixes find nothing by design; the rest must find something.
    EXPECT_GT(nonEmpty, RequestTable().size() / 3);
}

TEST_F(ClusterConformance, HostileValuesLeaveTheStoreWhole) {
    TDemoPair& pair = DemoPair();
    const std::string before = pair.cluster->handle(Count(R"("数据")")).body;
    EXPECT_THAT(before, HasSubstr("<CHNQK>"));
    for (const std::string& e : kHostile) // each reaches the store: none is a syntax error
        EXPECT_THAT(pair.cluster->handle(Count(e)).body, HasSubstr("<Counts>")) << e;
    EXPECT_EQ(pair.cluster->handle(Count(R"("数据")")).body, before);
    EXPECT_THAT(pair.cluster->handle(Count(R"(AU:"O'Brien")")).body, HasSubstr("<CHNQK>0</CHNQK>"));
}

/// What the cluster does not serve yet answers a refusal, never the empty answer of an empty store.
TEST_F(ClusterConformance, RequestsTheClusterDoesNotServeAreRefused) {
    TDemoPair& pair = DemoPair();
    const std::vector<TServiceRequest> refused{
        {"DataFactory.ashx", "",
         Body({{"type", "6"},
               {"dbType", "101"},
               {"fmtType", "0"},
               {"qstr", R"("数据")"},
               {"pageno", "0"},
               {"pagerecno", "20"},
               {"CacheState", "0"},
               {"showup", "true"}}),
         "127.0.0.1", "127.0.0.1"},
        Data("DataFactory", {{"DataType", "stats"},
                             {"KeyName", "k1"},
                             {"qstr", R"("数据")"},
                             {"dbType", "CHNQK"},
                             {"pagerecno", "20"}}),
    };
    for (const TServiceRequest& request : refused) {
        const TServiceAnswer answer = pair.cluster->handle(request);
        EXPECT_EQ(answer.status, 501) << request.body << "\n" << answer.body;
        EXPECT_THAT(answer.body, HasSubstr("not-served")) << request.body;
    }
}

} // namespace
} // namespace norix::server::test
