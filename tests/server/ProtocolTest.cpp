// The data interface and the factories over HTTP: counts agree with record pages, facets
// with filtered pages, paging and sorting, search-set paging, navigation and the rest.

#include "ServerFixture.h"

#include "Catalog.h"
#include "TextUtil.h"
#include "Vocabulary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace norix::server::test {
namespace {

using norix::TFieldList;

// Runs a data-interface command through the client's request layer. A failure is recorded, but the
// answer is still returned so that the caller's own checks report too.
std::string Call(const TRunningServer& s, const std::string& cmd, const TFieldList& fields) {
    const auto r = LayerFor(s).dataInterfaceCall(cmd, fields);
    EXPECT_TRUE(r.ok) << cmd << ": " << r.error;
    return r.answer;
}

// The field set of a DataType S1 count request over all ten databases. The answer has one child
// element per database, holding its hit count.
TFieldList CountFields(const std::string& query) {
    return {{"dbType", "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY"},
            {"fmtType", "11"},
            {"pagerecno", "20"},
            {"CacheState", "1"},
            {"ResultType", "@XML"},
            {"DataType", "S1"},
            {"qstr", query},
            {"KeyName", "k2.1.1"},
            {"ClusterName", ""},
            {"ecFieldName", ""},
            {"OtherParam", ""}};
}

// A record-page request for one index. The field list includes YEAR and RN because Page reads them
// as sort keys.
TFieldList PageFields(long long page, long long per, const std::string& index, const std::string& query,
                      const std::string& sort) {
    return {{"pageNumber", std::to_string(page)},
            {"pagePerNo", std::to_string(per)},
            {"indexName", index},
            {"queryString", query},
            {"sortField", sort},
            {"fields", "Id,TI,YEAR,ORG,TITLE,ORGC,RN,FIRSTORG,FORGC,FJOUCN,AU,FUND"},
            {"facets", ""},
            {"fm", "@XML"}};
}

struct TPage {
    // -1 marks a total that was never read.
    long long total = -1;
    std::vector<std::string> ids;
    std::vector<int> years, cited;
};

// Reads hitsCount as the total across all pages, and for each hit its id, YEAR and RN. If one of
// these is missing, stoll or stoi throws and the test fails. The default sort is YEAR descending.
TPage Page(const TRunningServer& s, long long page, long long per, const std::string& index,
           const std::string& query, const std::string& sort = "YEAR.D") {
    const auto doc = ParseXml(Call(s, "GetEsSearch", PageFields(page, per, index, query, sort)));
    TPage p;
    const auto root = doc.document_element();
    p.total = std::stoll(root.child_value("hitsCount"));
    for (const auto& hit : root.child("HitStatus").child("hits").children("hit")) {
        p.ids.push_back(hit.child_value("id"));
        p.years.push_back(std::stoi(hit.child("Fields").child_value("YEAR")));
        p.cited.push_back(std::stoi(hit.child("Fields").child_value("RN")));
    }
    return p;
}

// The queries cover a phrase, fields joined by OR with a year range, an organization name, a
// negated organization code, and a fund joined by AND with a keyword.
const char* kQueries[] = {
    R"("数据挖掘")",
    R"((TITLE:"机器学习" OR KEYWORD:"机器学习") AND YEAR:[2015 TO 2020])",
    R"(ORG_ANYNAME:"清华")",
    R"(TITLE:"光" -FORGC:"北京大学")",
    R"(FUND_ANYNAME:"国家自然科学基金" AND KEYWORD:"数据挖掘")",
};

TEST(ServerProtocol, CountsAgreeWithRecordPagesInEveryDatabase) {
    const auto& s = DemoStore();
    for (const char* query : kQueries) {
        const auto doc = ParseXml(Call(s, "DataFactory", CountFields(query)));
        const auto root = doc.document_element();
        std::vector<std::string> names, counts;
        for (const auto& child : root.children()) {
            names.push_back(child.name());
            counts.push_back(child.child_value());
        }
        // Ten children are expected, in the same order as kDatabases.
        ASSERT_EQ(names.size(), 10u) << query;
        long long sum = 0;
        for (int db = 0; db < kDatabaseCount; ++db) {
            EXPECT_EQ(names[db], kDatabases[db].code);
            // A page of 25 is enough because only its hitsCount is compared with the count.
            const TPage page = Page(s, 0, 25, std::string(kDatabases[db].indexName), query);
            EXPECT_EQ(std::to_string(page.total), counts[db]) << query << " in " << kDatabases[db].code;
            sum += page.total;
        }
        // At least one database must match, so that an empty corpus cannot pass.
        EXPECT_GT(sum, 0) << query;
    }
}

TEST(ServerProtocol, PagesCoverEveryHitOnceInSortOrder) {
    const auto& s = DemoStore();
    const std::string query = R"(ORG_ANYNAME:"清华")";
    const std::pair<const char*, bool> sorts[] = {
        {"YEAR.D", true}, {"YEAR.A", false}, {"RN.D", true}, {"RN.A", false}};
    for (const auto& [sort, descending] : sorts) {
        std::set<std::string> seen;
        std::vector<int> keys;
        long long total = -1;
        // Pages are fetched from 0 until one comes back empty. total keeps the last hitsCount
        // seen.
        for (long long page = 0;; ++page) {
            const TPage p = Page(s, page, 25, "ov_mds_chn_qikan", query, sort);
            total = p.total;
            if (p.ids.empty()) break;
            EXPECT_LE(p.ids.size(), 25u);
            for (size_t i = 0; i < p.ids.size(); ++i) {
                // seen catches any hit that appears on two pages.
                EXPECT_TRUE(seen.insert(p.ids[i]).second) << "repeated " << p.ids[i];
                // YEAR sorts are checked by year and RN sorts by the cited count.
                keys.push_back(std::string(sort).starts_with("YEAR") ? p.years[i] : p.cited[i]);
            }
        }
        EXPECT_GT(total, 25) << "the query should need several pages";
        // The distinct ids collected must equal the total, so no hit is skipped or repeated.
        EXPECT_EQ(static_cast<long long>(seen.size()), total) << sort;
        for (size_t i = 1; i < keys.size(); ++i)
            EXPECT_TRUE(descending ? keys[i - 1] >= keys[i] : keys[i - 1] <= keys[i]) << sort << " at " << i;
    }
    // With no hits the client may ask for page -1: an empty page, not an error.
    const TPage none = Page(s, -1, 25, "ov_mds_chn_qikan", R"(TITLE:"没有这样的标题")");
    // The empty page still reports a total of 0.
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.ids.empty());
}

TEST(ServerProtocol, FacetCountsMatchTheFilteredPages) {
    const auto& s = DemoStore();
    const std::string query = R"("数据")";
    const std::pair<const char*, const char*> groups[] = {{"FORGC", "ov_mds_chn_qikan"},
                                                          {"AU", "ov_mds_chn_qikan"},
                                                          {"FJOUCN", "ov_mds_chn_qikan"},
                                                          {"FUND", "ov_mds_chn_qikan"},
                                                          {"FIRSTORG", "ov_mds_en_qikan"}};
    for (const auto& [field, index] : groups) {
        // The English index gets an English term, since the Chinese term would find little there.
        const std::string q = std::string(index) == "ov_mds_en_qikan" ? R"("data")" : query;
        const auto doc = ParseXml(Call(
            s, "GetEsFacets",
            {{"indexName", index}, {"queryString", q}, {"facets", field}, {"size", "3000"}, {"fm", "@XML"}}));
        // The answer has one element named after the field, holding Item children.
        const auto items = doc.document_element().child(field);
        int n = 0;
        long long previous = -1;
        for (const auto& item : items.children("Item")) {
            const std::string name = item.first_child().child_value();
            // An Item's first child holds the value and the next sibling its count.
            const long long count = std::stoll(item.first_child().next_sibling().child_value());
            // Counts may not rise from one item to the next; the first item has nothing to compare
            // with.
            if (previous >= 0) {
                EXPECT_LE(count, previous) << field;
            }
            previous = count;
            if (n++ < 3) { // the client narrows the list to one value exactly so
                // The query filtered by field:"value" must give exactly the facet count. A
                // one-record page is enough because only its total is read.
                EXPECT_EQ(Page(s, 0, 1, index, "(" + q + ") AND " + field + ":\"" + name + "\"").total, count)
                    << field << " " << name;
            }
        }
        EXPECT_GT(n, 0) << field;
    }
}

TEST(ServerProtocol, SearchSetPagesFromOneWithPageZeroAsTheFirst) {
    const auto& s = DemoStore();
    auto layer = LayerFor(s);
    const auto fetch = [&](long long page) {
        // A data factory call of type 2 on dbType 204 with 200 records per page; only the page
        // number varies.
        const auto r = layer.factoryRequest(norix::TFactory::Data, {{"type", "2"},
                                                                    {"dbType", "204"},
                                                                    {"qstr", R"(TITLE:"的")"},
                                                                    {"pagerecno", "200"},
                                                                    {"pageno", std::to_string(page)},
                                                                    {"fmtType", "0"},
                                                                    {"showup", "false"},
                                                                    {"uid", "0"}});
        EXPECT_TRUE(r.ok);
        return r.answer;
    };
    const std::string first = fetch(0);
    // The total is read from the TotalHitRec meta: the text between the marker and the next quote
    // and angle bracket.
    const std::string marker = "name=\"TotalHitRec\" content=\"";
    const size_t at = first.find(marker);
    ASSERT_NE(at, std::string::npos);
    const long long total =
        std::stoll(first.substr(at + marker.size(), first.find("\">", at) - at - marker.size()));
    // More than 400 hits give at least three pages of 200.
    ASSERT_GT(total, 400) << "needs three pages or more";
    // Page 0 and page 1 must return the same first page.
    EXPECT_EQ(fetch(1), first);
    std::set<std::string> ids;
    const auto collect = [&](const std::string& answer) {
        // Each id is cut from after '<Record id="' (12 characters) up to the closing quote. ++pos
        // moves past the match so the next search finds the next record.
        for (size_t pos = 0; (pos = answer.find("<Record id=\"", pos)) != std::string::npos; ++pos)
            EXPECT_TRUE(ids.insert(answer.substr(pos + 12, answer.find('"', pos + 12) - pos - 12)).second);
    };
    collect(first);
    // (total + 199) / 200 rounds up: for example, 450 hits give 3 pages, of which 2 and 3 are
    // fetched here after the first.
    for (long long page = 2; page <= (total + 199) / 200; ++page)
        collect(fetch(page));
    EXPECT_EQ(static_cast<long long>(ids.size()), total);
    // One page past the last one holds no records.
    EXPECT_EQ(fetch((total + 199) / 200 + 1).find("<Record"), std::string::npos);
}

TEST(ServerProtocol, SearchSetTurnsTheMarkBackIntoPlusAndListsNameVariants) {
    auto layer = LayerFor(HandStore());
    // As the test name says, the mark in the query is turned back into plus signs, so the title
    // with C++ is found.
    const auto doc = layer.factoryRequest(norix::TFactory::Data, {{"type", "2"},
                                                                  {"dbType", "204"},
                                                                  {"qstr", "TITLE:\"C~^~~^~\""},
                                                                  {"pagerecno", "200"},
                                                                  {"pageno", "0"},
                                                                  {"fmtType", "0"},
                                                                  {"showup", "false"},
                                                                  {"uid", "0"}});
    EXPECT_NE(doc.answer.find("<![CDATA[C++ 程序设计方法]]>"), std::string::npos) << doc.answer;
    // A NAME search with fmtType 7 lists an organization's name variants joined by @.
    const auto orgs =
        layer.factoryRequest(norix::TFactory::Data, {{"type", "2"},
                                                     {"dbType", "10"},
                                                     {"qstr", " (NAME:\"清华\") OR (NAME:\"求是\")"},
                                                     {"pagerecno", "200"},
                                                     {"pageno", "0"},
                                                     {"fmtType", "7"},
                                                     {"showup", "false"},
                                                     {"uid", "0"}});
    // The client cuts after the DbnameCount meta and one line break.
    const std::string cut = "<meta name=\"DbnameCount\" content=\"mds_org:1,\">\n";
    ASSERT_NE(orgs.answer.find(cut), std::string::npos) << orgs.answer;
    EXPECT_NE(orgs.answer.find("清华大学@Tsinghua University@清华@清华学堂"), std::string::npos);
    EXPECT_EQ(orgs.answer.find("浙江大学"), std::string::npos) << "OLDNAME is not NAME";
}

TEST(ServerProtocol, AuthorOrganizationsRecommendationAndNavigation) {
    auto layer = LayerFor(HandStore());
    // The type 1 author lookup on dbType 19 with fmtType 2 gives one entry for each same-named
    // author. An author's organizations are joined by % in a single entry.
    const auto authors = layer.factoryRequest(norix::TFactory::Data, {{"type", "1"},
                                                                      {"dbType", "19"},
                                                                      {"qstr", "张伟"},
                                                                      {"pagerecno", "200"},
                                                                      {"pageno", "0"},
                                                                      {"fmtType", "2"},
                                                                      {"showup", "false"},
                                                                      {"uid", "1"}});
    EXPECT_NE(authors.answer.find("<单位名称><![CDATA[清华大学%浙江大学]]></单位名称>"), std::string::npos)
        << authors.answer;
    EXPECT_NE(authors.answer.find("<单位名称><![CDATA[北京大学]]></单位名称>"), std::string::npos);

    // The two recommendation calls differ only in their query and showup. One gives organization
    // keys, the other an author key.
    const auto rec = layer.simplePost({"DataFactory.ashx", 300000, false, true}, {{"type", "6"},
                                                                                  {"dbType", "101"},
                                                                                  {"fmtType", "0"},
                                                                                  {"qstr", "\"数据\""},
                                                                                  {"pageno", "0"},
                                                                                  {"pagerecno", "20"},
                                                                                  {"CacheState", "0"},
                                                                                  {"showup", "true"}});
    // ElementTexts joins the texts of all Key elements with %.
    EXPECT_EQ(norix::ElementTexts(rec.answer, "Key"), "北京大学%清华大学");
    const auto experts = layer.simplePost({"DataFactory.ashx", 300000, false, true}, {{"type", "6"},
                                                                                      {"dbType", "101"},
                                                                                      {"fmtType", "0"},
                                                                                      {"qstr", "\"风力\""},
                                                                                      {"pageno", "0"},
                                                                                      {"pagerecno", "20"},
                                                                                      {"CacheState", "0"},
                                                                                      {"showup", "false"}});
    EXPECT_EQ(norix::ElementTexts(experts.answer, "Key"), "张伟");

    // Each guidance type from 1 to 4 takes its own root field, and each answer must contain the
    // expected CDATA entry.
    const std::pair<TFieldList, const char*> navigations[] = {
        {{{"type", "1"}, {"orgroot", "NAME:清华学堂 OR OLDNAME:清华学堂"}, {"count", "100"}},
         "<![CDATA[清华大学]]>"},
        {{{"type", "2"}, {"auroot", "NAME:张伟"}, {"count", "100"}}, "<![CDATA[张伟%张伟]]>"},
        {{{"type", "3"}, {"keyroot", "数据"}, {"count", "100"}}, "<![CDATA[数据挖掘%数据库]]>"},
        {{{"type", "4"}, {"funroot", "TITLE:\"NSFC\""}, {"count", "100"}}, "<![CDATA[国家自然科学基金]]>"},
    };
    for (const auto& [fields, expected] : navigations) {
        const auto r = layer.factoryRequest(norix::TFactory::Guidance, fields);
        EXPECT_NE(r.answer.find(expected), std::string::npos) << r.answer;
    }
}

TEST(ServerProtocol, ServiceBuildsExpressionsFromPlainTerms) {
    const auto& s = HandStore();
    const auto ping = [&](const std::string& topic, const std::string& userFields, const std::string& fixed,
                          const std::string& discipline, const std::string& core,
                          const std::string& english) {
        return Call(s, "GetNewPingString",
                    {{"ZtName", topic},
                     {"XkName", discipline},
                     {"UserFixedField", userFields},
                     {"FixedField", fixed},
                     {"HxkField", core},
                     {"KeyName", "k2.1.1"},
                     {"SearchMain", "0"},
                     {"ToChinese", "1"},
                     {"ToEnglish", english},
                     {"OtherParam", "1"}});
    };
    // Each plain term is searched in every user field, with the fields joined by OR, and the
    // AND/OR grouping of the terms is kept.
    EXPECT_EQ(
        ping("数据挖掘 AND (聚类 OR 分类)", "TITLE,KEYWORD", "", "", "", "0"),
        R"((TITLE:"数据挖掘" OR KEYWORD:"数据挖掘") AND ((TITLE:"聚类" OR KEYWORD:"聚类") OR (TITLE:"分类" OR KEYWORD:"分类")))");
    // A FixedField replaces the user fields.
    EXPECT_EQ(ping("清华大学", "TITLE", "ORG_ANYNAME", "", "", "0"), R"(ORG_ANYNAME:"清华大学")");
    // Discipline codes become ZCID prefix matches and core values become CORE matches. Each group
    // is joined with the topic by AND, and with no fields the term stays bare.
    EXPECT_EQ(ping("风电", "", "", "TP391 OR TM7", "1 OR 3", "0"),
              R"(("风电") AND (ZCID:TP391* OR ZCID:TM7*) AND (CORE:"1" OR CORE:"3"))");
    // ToEnglish 1 adds the English equivalent of the term as an alternative.
    EXPECT_EQ(ping("数据挖掘", "", "", "", "", "1"), R"(("数据挖掘" OR "data mining"))");
    // A quote inside a term is dropped, not escaped.
    EXPECT_EQ(ping("a\"b", "TITLE", "", "", "", "0"), R"(TITLE:"ab")");
    // An empty topic gives an empty expression.
    EXPECT_EQ(ping("", "", "", "", "", "0"), "");
}

TEST(ServerProtocol, SegmentationHotWordsAndCompletions) {
    const auto& s = HandStore();
    TFieldList seg{{"dbType", ""},
                   {"fmtType", ""},
                   {"pagerecno", "20"},
                   {"CacheState", "1"},
                   {"ResultType", "@XML"},
                   {"DataType", "A1"},
                   {"qstr", "数据挖掘中的聚类分析"},
                   {"KeyName", "ik"},
                   {"ClusterName", ""},
                   {"ecFieldName", ""},
                   {"OtherParam", ""}};
    // DataType A1 with KeyName ik segments the text. The words are separated by /, and removing
    // every / must restore the input exactly, so no character is lost or added.
    const std::string words = Call(s, "DataFactory", seg);
    EXPECT_NE(words.find('/'), std::string::npos);
    EXPECT_EQ(ReplaceAll(words, "/", ""), "数据挖掘中的聚类分析");

    const std::string push = Call(s, "KeyWordPush", {{"size", "1000"}, {"query", R"(((TITLE:"数据挖掘")))"}});
    // Only the one keyword that co-occurs with the query term is pushed; the term itself is not.
    EXPECT_EQ(norix::ElementTexts(push, "Key"), "客户流失");
    // Size 2 caps the answer at two keys, and Value holds each key's count.
    const std::string keys = Call(s, "KeysTool",
                                  {{"Query", R"(FUNDSUPPORT:1)"},
                                   {"ClusterName", "CKEY"},
                                   {"Size", "2"},
                                   {"IndexName", "ov_mds_chn_qikan"}});
    EXPECT_EQ(norix::ElementTexts(keys, "Key"), "客户流失%数据挖掘");
    EXPECT_EQ(norix::ElementTexts(keys, "Value"), "1%1");

    // The cases show case-insensitive matching (DATA finds data mining), a size of 1 keeping one
    // item, and no match giving an empty list.
    const std::tuple<const char*, TFieldList, const char*> completions[] = {
        {"KeyWordAutoComplete", {{"query", "数据"}, {"size", "20"}}, "数据挖掘%数据库"},
        {"KeyWordAutoComplete", {{"query", "DATA"}, {"size", "20"}}, "data mining"},
        {"KeyWordAutoComplete", {{"query", "deep"}, {"size", "1"}}, "Deep Learning"},
        {"OrgAutoComplete", {{"size", "20"}, {"query", "清"}}, "清华大学"},
        {"FundAutoComplete", {{"size", "20"}, {"query", "国家自然"}}, "国家自然科学基金"},
        {"KeyWordAutoComplete", {{"query", "zzz"}, {"size", "20"}}, ""},
    };
    for (const auto& [cmd, fields, expected] : completions)
        EXPECT_EQ(norix::ElementTexts(Call(s, cmd, fields), "Item"), expected) << cmd;
}

TEST(ServerProtocol, DataSourcesModuleAddressesAndTemplateChoice) {
    const auto& s = HandStore();
    // udinfo lists the ten databases in fixed order with their current and updated counts.
    const auto r =
        LayerFor(s).simplePost({"UserFactory.ashx", std::nullopt, false, true}, {{"type", "udinfo"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(norix::ElementTexts(r.answer, "资源库名称"),
              "期刊论文%学位论文%会议论文%科技成果%中国专利%外国专利%中外标准%法律法规%外文期刊%外文会议");
    EXPECT_EQ(norix::ElementTexts(r.answer, "当期数量"), "5%1%1%0%0%0%0%0%1%0");
    EXPECT_EQ(norix::ElementTexts(r.answer, "更新数量"), "1%0%0%0%0%0%0%0%0%0");
    // Only the date part of the update time is compared.
    EXPECT_EQ(norix::ElementTexts(r.answer, "更新日期").substr(0, 10), "2024/05/31");

    const auto urls = ParseXml(Call(s, "Get_ModuleUrlInfo", {}));
    // Each listed module path must hold an http address.
    for (const char* path : {"FreeResources/URL2", "MyAttention/URL", "News/URL", "AcademicSearch/URL",
                             "CheckNew/URL", "Video/URL"})
        EXPECT_TRUE(std::string(urls.document_element().first_element_by_path(path).child_value())
                        .starts_with("http://"))
            << path;

    // Signing in to the hand store's account gives user id 1.
    ASSERT_EQ(SignIn(s, "alice", "correct horse"), 1);
    // An unset option reads NO. K is accepted, while X is refused and leaves K in place.
    EXPECT_EQ(Call(s, "GetUserCheckNewSetUp", {{"UserID", "1"}}), "NO");
    EXPECT_EQ(Call(s, "SetUserCheckNewSetUp", {{"UserID", "1"}, {"Check", "K"}}), "true");
    EXPECT_EQ(Call(s, "GetUserCheckNewSetUp", {{"UserID", "1"}}), "K");
    EXPECT_EQ(Call(s, "SetUserCheckNewSetUp", {{"UserID", "1"}, {"Check", "X"}}), "false");
    EXPECT_EQ(Call(s, "GetUserCheckNewSetUp", {{"UserID", "1"}}), "K");
}

TEST(ServerProtocol, CategoryFileIsTheCommittedClassificationInTheClientsForm) {
    std::ifstream in(NORIX_CATEGORY_FILE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto vocab = LoadVocabulary(NORIX_SERVER_VOCAB);
    // The committed file must be byte-identical to what CategoryXml builds from the vocabulary's
    // categories.
    EXPECT_EQ(text.str(), CategoryXml(vocab.categories));
    // Read by position as the navigation dialog does.
    const auto doc = ParseXml(text.str());
    std::vector<std::string> lines;
    // The categories are read by position: the root's last child holds them, a category's first
    // grandchild carries myValue, and its last child holds its subcategories.
    for (const auto& c : doc.document_element().last_child().children()) {
        lines.push_back(std::string(c.attribute("myID").value()) + "=" +
                        c.first_child().first_child().attribute("myValue").value());
        for (const auto& sub : c.last_child().children())
            lines.push_back(std::string(sub.attribute("myID").value()) + "=" +
                            sub.first_child().first_child().attribute("myValue").value());
    }
    // Counts the lines whose id is a single character, of which there must be 22.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[1] == '='; }),
              22);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TP=自动化技术、计算机技术"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R73=肿瘤学"), lines.end());
}

} // namespace
} // namespace norix::server::test
