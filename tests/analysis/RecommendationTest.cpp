// Topic recommendation: the request on the wire, reading the answer and what a
// chosen name fills into the report forms.

#include <gtest/gtest.h>

#include "TestService.h"
#include "analysis/Recommendation.h"
#include "service/RequestLayer.h"

using namespace norix;
using norix::test::TReply;
using norix::test::TTestService;

namespace {

// Checks topic recommendation against a recording test service. FetchRecommendations posts a
// DataFactory form and joins the text of the Key elements it finds, and KeyValuesText reads named
// elements out of an answer. RecommendationRows and RecommendationFill turn a chosen name into
// values for the report forms. The fixture points the request layer at the service, so each
// request's path and body can be compared exactly.
class RecommendationTest : public ::testing::Test {
protected:
    RecommendationTest() { layer.setBaseAddress(service.baseUrl()); }

    TTestService service;
    TRequestLayer layer;
};

TEST_F(RecommendationTest, SendsTheQuotedWordAndTheKind) {
    service.always(TReply::Ok("<?xml version=\"1.0\"?><r><Key>A</Key><x><Key>B</Key></x><Key>C</Key></r>"));
    // Key elements are collected at any depth, so the nested B falls between A and C.
    // RecommendTopic wraps the word in double quotes and keeps its blanks; kind 0 sends
    // showup=true, kind 1 sends showup=false, and kRecommendCount sends pagerecno=20.
    EXPECT_EQ(FetchRecommendations(layer, RecommendTopic("石墨烯"), kRecommendCount, RecommendKind(0)),
              "A,B,C");
    EXPECT_EQ(FetchRecommendations(layer, RecommendTopic(" a b "), 5, RecommendKind(1)), "A,B,C");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/mds/DataFactory.ashx");
    EXPECT_EQ(requests[0].body, "type=6&dbType=101&fmtType=0&qstr=%22%E7%9F%B3%E5%A2%A8%E7%83%AF%22&pageno=0&"
                                "pagerecno=20&CacheState=0&showup=true&");
    EXPECT_EQ(requests[1].body,
              "type=6&dbType=101&fmtType=0&qstr=%22+a+b+%22&pageno=0&pagerecno=5&CacheState=0&showup=false&");
}

TEST_F(RecommendationTest, EmptyAnswerIsZeroAndAFailureIsNothing) {
    service.always(TReply::Ok("  \r\n"));
    // An answer of only whitespace comes back as "0", and a failed request as an empty string.
    EXPECT_EQ(FetchRecommendations(layer, "\"x\"", 20, "true"), "0");
    service.always(TReply::CloseConnection());
    EXPECT_EQ(FetchRecommendations(layer, "\"x\"", 20, "true"), "");
    // Both attempts of the repeat were made.
    EXPECT_EQ(service.requestCount(), 3u);
}

TEST(KeyValuesText, ReadsUpToThreeChildrenPerElement) {
    const struct {
        const char* answer;
        const char* name;
        const char* text;
    } cases[] = {
        {"<?xml version=\"1.0\"?><r><Key>A</Key><Key>B</Key><Key>C</Key></r>", "Key", "A,B,C"},
        {"text before<?xml version=\"1.0\"?><r><Key><n> 北京大学 </n><c>120</c></Key></r>", "Key",
         "北京大学,120"},
        {"<r><Key><a>1</a><b> 2</b><c>3</c><d>4</d></Key></r>", "Key", "1, 2,3"},
        {"<r><Key>  padded  </Key><Name>x</Name></r>", "Key", "padded"},
        {"<r><Key><n>deep <i>text</i></n></Key></r>", "Key", "deep text"},
        {"<r><Other>x</Other></r>", "Key", ""},
        {"<r><Key>A</Key>", "Key", ""},
        {"", "Key", ""},
    };
    // Text before the declaration is skipped. An element with children gives up to three child
    // texts, so a fourth is dropped, and nested markup inside a child adds its text. An unclosed
    // document or no matching element gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(KeyValuesText(c.answer, c.name), c.text) << c.answer;
}

TEST(KeyValuesText, DeepNestingDoesNotExhaustTheStack) {
    std::string deep = "<r><Key>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    deep += "</Key></r>";
    // Two hundred thousand nested elements still yield the innermost text.
    EXPECT_EQ(KeyValuesText(deep, "Key"), "x");
}

TEST(Recommendation, RowsAndFill) {
    // Empty items between commas are dropped, and "0" stays a single row.
    EXPECT_EQ(RecommendationRows("北京大学,120,,清华大学,"),
              (std::vector<std::string>{"北京大学", "120", "清华大学"}));
    EXPECT_EQ(RecommendationRows("0"), std::vector<std::string>{"0"});
    EXPECT_TRUE(RecommendationRows("").empty());

    // Tab 0 fills organization and keyword and expands; tab 1 fills only the person and does not
    // expand.
    const TRecommendFill org = RecommendationFill(0, "清华大学", "石墨烯");
    EXPECT_EQ(org.tab, 0);
    EXPECT_EQ(org.organization, "清华大学");
    EXPECT_EQ(org.keyword, "石墨烯");
    EXPECT_TRUE(org.expand);
    EXPECT_EQ(org.person, "");

    const TRecommendFill person = RecommendationFill(1, "张三", "石墨烯");
    EXPECT_EQ(person.tab, 1);
    EXPECT_EQ(person.person, "张三");
    EXPECT_EQ(person.organization, "");
    EXPECT_EQ(person.keyword, "");
    EXPECT_FALSE(person.expand);
}

} // namespace
