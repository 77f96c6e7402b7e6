// The web pages of the module address list: every address answers a page, the academic
// search page finds what the record pages find, novelty search and record pages tell the
// store's contents, and request text never reaches a page unescaped.

#include "ServerFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

namespace norix::server::test {
namespace {

struct TPage {
    int status = 0;
    std::string contentType, body;
};

TPage Get(const std::string& url) {
    const size_t slash = url.find('/', 7);
    httplib::Client client(url.substr(0, slash));
    client.set_url_encode(false);
    auto res = client.Get(url.substr(slash).c_str());
    if (!res) return {};
    return {res->status, res->get_header_value("Content-Type"), res->body};
}

TPage Page(const std::string& pathAndQuery) {
    return Get(HandStore().base() + "pages/" + pathAndQuery);
}

std::vector<std::string> LinkedRecords(const std::string& html) {
    std::vector<std::string> ids;
    for (size_t at = html.find("record?id="); at != std::string::npos; at = html.find("record?id=", at + 1))
        ids.push_back(html.substr(at + 10, html.find('"', at) - at - 10));
    return ids;
}

/// Ids of every record the record pages give for an expression, in all databases.
std::set<std::string> RecordsOf(const std::string& expression) {
    std::string indexes;
    for (const auto& db : kDatabases)
        indexes += (indexes.empty() ? "" : ",") + std::string(db.indexName);
    const auto r = LayerFor(HandStore())
                       .dataInterfaceCall("GetEsSearch", {{"pageNumber", "0"},
                                                          {"pagePerNo", "100"},
                                                          {"indexName", indexes},
                                                          {"queryString", expression},
                                                          {"sortField", "YEAR.D"},
                                                          {"fields", "Id"},
                                                          {"facets", ""},
                                                          {"fm", "@XML"}});
    std::set<std::string> ids;
    const auto page = ParseXml(r.answer); // the nodes below live only as long as their document
    for (const auto& hit : page.document_element().child("HitStatus").child("hits").children("hit"))
        ids.insert(hit.child_value("id"));
    return ids;
}

TEST(ServerWebPages, EveryModuleAddressAnswersAPage) {
    const auto r = LayerFor(HandStore()).dataInterfaceCall("Get_ModuleUrlInfo", {});
    const auto doc = ParseXml(r.answer);
    const auto root = doc.document_element();
    // The main window appends "?UserId=" and the user's id to its web pages.
    const std::pair<std::string, std::string> cases[] = {
        {root.child("News").child_value("URL") + std::string("?UserId=1"), "前沿科技"},
        {root.child("AcademicSearch").child_value("URL") + std::string("?UserId=1"), "学术搜索"},
        {root.child("CheckNew").child_value("URL") + std::string("?UserId=1"), "辅助查新"},
        {root.child("Video").child_value("URL"), "入门介绍"},
        {root.child("FreeResources").child_value("URL2") + std::string("H1"), "基于数据挖掘的客户流失预测"},
    };
    for (const auto& [url, title] : cases) {
        const TPage page = Get(url);
        EXPECT_EQ(page.status, 200) << url;
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8") << url;
        EXPECT_NE(page.body.find("<h1>" + title + "</h1>"), std::string::npos) << url;
    }
}

TEST(ServerWebPages, AcademicSearchFindsWhatTheRecordPagesFind) {
    const std::pair<std::string, std::string> cases[] = {
        {"%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98", "\"数据挖掘\""},               // 数据挖掘
        {"%E5%8F%91%E7%94%B5+AND+%E9%A3%8E", "\"发电\" AND \"风\""},            // 发电 AND 风
        {"%E5%8F%91%E7%94%B5+NOT+%E5%85%89%E4%BC%8F", "\"发电\" NOT \"光伏\""}, // 发电 NOT 光伏
        {"deep+learning", "\"deep learning\""},
    };
    for (const auto& [q, expression] : cases) {
        const auto expected = RecordsOf(expression);
        ASSERT_FALSE(expected.empty()) << expression;
        const TPage page = Page("search?q=" + q);
        EXPECT_EQ(page.status, 200) << q;
        const auto linked = LinkedRecords(page.body);
        EXPECT_EQ(std::set<std::string>(linked.begin(), linked.end()), expected) << q;
        EXPECT_NE(page.body.find("检索到 <b>" + std::to_string(expected.size()) + "</b> 篇"),
                  std::string::npos)
            << q;
    }
}

TEST(ServerWebPages, SearchResultsSortNewestOrMostCited) {
    // 数据挖掘: H1 (2015, cited 10), H6 (2012, 7), H8 (2019, 2).
    EXPECT_EQ(LinkedRecords(Page("search?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98").body),
              (std::vector<std::string>{"H8", "H1", "H6"}));
    EXPECT_EQ(LinkedRecords(Page("search?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98&sort=cited").body),
              (std::vector<std::string>{"H1", "H6", "H8"}));
}

TEST(ServerWebPages, NoveltySearchSeparatesFullAndPartialMatches) {
    // 数据挖掘 and 客户流失 together: only H1; either: H1, H6, H8.
    const TPage both =
        Page("checknew?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98%2C%E5%AE%A2%E6%88%B7%E6%B5%81%E5%A4%B1");
    EXPECT_EQ(both.status, 200);
    EXPECT_NE(both.body.find("检出 <b>1</b> 篇同时涉及全部查新点的文献"), std::string::npos);
    EXPECT_NE(both.body.find("涉及部分查新点的文献共 3 篇"), std::string::npos);
    EXPECT_EQ(LinkedRecords(both.body), (std::vector<std::string>{"H1"}));
    const TPage none =
        Page("checknew?q=%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98+%E9%A3%8E%E5%8A%9B%E5%8F%91%E7%94%B5");
    EXPECT_NE(none.body.find("未检出同时涉及全部查新点的文献"), std::string::npos);
    EXPECT_TRUE(LinkedRecords(none.body).empty());
}

TEST(ServerWebPages, RecordPageShowsTheStoredRecord) {
    const TPage page = Page("record?id=H4");
    EXPECT_EQ(page.status, 200);
    for (const char* text : {"风力发电机组故障诊断", "张伟", "浙江大学", "国家重点研发计划", "2010"})
        EXPECT_NE(page.body.find(text), std::string::npos) << text;
    EXPECT_EQ(Page("record?id=H999").status, 404);
    EXPECT_EQ(Page("record").status, 404);
}

TEST(ServerWebPages, RequestTextNeverReachesAPageUnescaped) {
    const std::string script = "%3Cscript%3Ealert(1)%3C%2Fscript%3E"; // <script>alert(1)</script>
    for (const std::string& path : {"search?q=" + script, "checknew?q=" + script, "record?id=" + script,
                                    "attention?keyword=5_" + script + "&uid=1&type=5&ExpandStr=",
                                    std::string("search?q=%22%3E%3Cb%3E") /* "><b> */}) {
        const TPage page = Page(path);
        EXPECT_NE(page.status, 0) << path;
        EXPECT_EQ(page.body.find("<script>"), std::string::npos) << path;
        EXPECT_EQ(page.body.find("\"><b>"), std::string::npos) << path;
    }
}

TEST(ServerWebPages, BadAddressesGetErrorPages) {
    ASSERT_EQ(SignIn(HandStore(), "alice", "correct horse"),
              1); // a follows page is shown where its user signed in
    const std::pair<std::string, int> cases[] = {
        {"nosuch", 404},
        {"attention?keyword=5_x&uid=abc&type=5&ExpandStr=", 400},
        {"attention?uid=1", 400},
        {"attention?keyword=5_%E6%B2%A1%E6%9C%89&uid=1&type=5&ExpandStr=", 404},
        {"search?q=%28%22a", 400},
        {"search?q=a&page=-3", 200},
        {"search?q=a&page=99999999999999999999", 200},
    };
    for (const auto& [path, status] : cases) {
        const TPage page = Page(path);
        EXPECT_EQ(page.status, status) << path;
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8") << path;
    }
}

} // namespace
} // namespace norix::server::test
