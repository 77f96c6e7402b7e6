// Follows: the requests on the wire, the list and news-count answers, seen counts in
// system.ini, opening and removing follows.

#include <gtest/gtest.h>

#include <algorithm>

#include "AppFixture.h"
#include "analysis/Follows.h"
#include "base/Text.h"

using namespace norix;
using norix::test::TAppFixture;
using norix::test::TRecordedRequest;
using norix::test::TReply;

namespace {

// Returned by the page-address callback given to TFollows; OpenFollow builds its URLs on this
// address.
const char* kPageAddress = "http://follow.example/att.aspx";

// A catalogue of two identical entries carrying the given PingString; an add uses the first
// entry's expression as its ExpandStr.
std::string Catalogue(const std::string& ping) {
    std::string dir =
        "<Dir><KeyName>gz1</KeyName><Name>n</Name><dbType>1</dbType><fmtType>11</fmtType>"
        "<CacheState>0</CacheState><ResultType>@XML</ResultType><DataType>S1</DataType><PingString>" +
        ping + "</PingString><ClusterName/><OtherParam/><ecFieldName/></Dir>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Catalogue>" + dir + dir + "</Catalogue>";
}

std::string FollowList(const std::vector<std::pair<std::string, std::string>>& follows) {
    // The text before the XML declaration must be skipped by the list parser.
    std::string out = "junk before<?xml version=\"1.0\" encoding=\"utf-8\"?><Attentions>";
    for (const auto& [keyword, expression] : follows)
        out += "<Attention><关键词>" + keyword + "</关键词><检索式>" + expression + "</检索式></Attention>";
    return out + "</Attentions>";
}

std::string Counts(const std::vector<std::pair<std::string, std::string>>& counts) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><AttentionData>";
    for (const auto& [key, value] : counts)
        out += "<Item><Key>" + key + "</Key><Value>" + value + "</Value></Item>";
    return out + "</AttentionData>";
}

std::string Field(const std::string& body, const std::string& name) {
    for (const std::string& pair : Split(body, "&"))
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    return "<none>";
}

class FollowsTest : public ::testing::Test {
protected:
    // uid 17 goes into every request, so the tests can check it on the wire.
    FollowsTest() {
        app.ctx->users().user().uid = 17;
        app.service.on("AttentionFactory.ashx", [this](const TRecordedRequest& r) {
            const std::string type = Field(r.body, "type");
            // The list request is always answered and is never dropped by dropChanges.
            if (type == "attkbi") return TReply::Ok(listAnswer);
            // While dropChanges is positive, each add or remove request is answered by closing the
            // connection and the counter drops by one.
            if (dropChanges > 0) {
                --dropChanges;
                return TReply::CloseConnection();
            }
            // Adds get addAnswer; removes and any other type get "1".
            return TReply::Ok(type == "isatt" ? addAnswer : "1");
        });
        app.service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) {
            // The counts request goes to the same handler as the catalogue request and is told
            // apart only by its query.
            return TReply::Ok(r.query == "cmd=AttentionDataUpdate" ? countsAnswer : catalogueAnswer);
        });
    }

    TFollows& follows() {
        // Built on first use from the fixture's context, notifier and loop, with an inline runner.
        if (!m_follows)
            m_follows = std::make_unique<TFollows>(app.ctx->layer(), app.ctx->data(), app.ctx->settings(),
                                                   app.notifier, app.ctx->users(), app.loop, app.ctx->pool(),
                                                   InlineRunner(), app.ctx->diagnostic(),
                                                   [] { return kPageAddress; });
        return *m_follows;
    }
    void refreshAndWait() {
        follows().Refresh();
        // Refresh completes asynchronously: the event loop runs until no refresh is pending, with
        // a limit of 10000, and the test stops if the limit is hit.
        ASSERT_TRUE(app.loop.runUntilFor([&] { return follows().pendingRefreshes() == 0; }, 10000));
    }
    std::vector<std::string> requestsOfType(const std::string& type) const {
        std::vector<std::string> out;
        // Filters the recorded AttentionFactory bodies by their type field, keeping their order.
        for (const std::string& body : app.bodies("AttentionFactory.ashx"))
            if (Field(body, "type") == type) out.push_back(body);
        return out;
    }

    TAppFixture app;
    // By default adds succeed and the catalogue holds a fund expression; the list and counts
    // answers start empty.
    std::string listAnswer, countsAnswer, addAnswer = "1", catalogueAnswer = Catalogue("FUND_ANYNAME:\"x\"");
    int dropChanges = 0; ///< add and remove requests to answer by closing the connection
    std::unique_ptr<TFollows> m_follows;
};

TEST_F(FollowsTest, AddSendsTypeKeywordsAndTheFirstExpression) {
    TFollowRequest request;
    request.tab = 3;
    request.fields.fund = "国家自然科学基金";
    request.fields.topic = "T";
    request.userFixedField = "TITLE,KEYWORD";
    request.hxkField = "1,4";
    // false means no report is being generated, so the add is not refused as busy.
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Added);

    const std::vector<std::string> ask = app.bodies("NorixDataInterface.ashx");
    ASSERT_FALSE(ask.empty());
    // DirType is the tab plus one, and the field names are filled from the request's fields.
    // Values are percent-encoded, with the comma becoming %2C, and the three Search flags are
    // fixed.
    EXPECT_EQ(
        ask[0],
        "DirType=4&JgName=&ZtName=T&XkName=&RwName=&JjName=%E5%9B%BD%E5%AE%B6%E8%87%AA%E7%84%B6%E7%A7%91%"
        "E5%AD%A6%E5%9F%BA%E9%87%91&UserFixedField=TITLE%2CKEYWORD&HxkField=1%2C4&SearchCN=0&"
        "SearchEN=0&SearchMain=1&");
    const std::vector<std::string> added = requestsOfType("isatt");
    ASSERT_EQ(added.size(), 1u);
    // The add carries AType 4 for tab 3, the fund alone as keywords, and the catalogue expression
    // encoded as ExpandStr.
    EXPECT_EQ(added[0],
              "type=isatt&uid=17&AType=4&AKeywords=%E5%9B%BD%E5%AE%B6%E8%87%AA%E7%84%B6%E7%A7%91%E5%AD%A6%E5%"
              "9F%BA%E9%87%91&ExpandStr=FUND%5FANYNAME%3A%22x%22&");
    EXPECT_EQ(app.notifier.texts("question"),
              std::vector<std::string>{"确定添加以下关注内容吗?\n\n关注：国家自然科学基金"});
    EXPECT_EQ(app.notifier.texts("message"), std::vector<std::string>{"成功添加关注！"});
    // The refresh that follows asks for the list.
    EXPECT_TRUE(app.loop.runUntilFor([&] { return follows().pendingRefreshes() == 0; }, 10000));
    EXPECT_EQ(requestsOfType("attkbi").size(), 1u);
}

TEST_F(FollowsTest, TypeAndKeywordsPerTab) {
    const TFollowFields f{"A", "B", "C", "D", "E"};
    const struct {
        int tab, type;
        const char* keywords;
    } cases[] = {{0, 2, "A"}, {1, 1, "B"}, {2, 5, "C"}, {3, 4, "E"}, {4, 3, "D"}, {5, 6, "ABC"}};
    EXPECT_EQ(FollowTabOfType(0), -1);
    EXPECT_EQ(FollowTabOfType(7), -1);
    for (const auto& c : cases) {
        // Cleared per tab so that the single add and the first catalogue request belong to this
        // tab.
        app.service.clearRequests();
        TFollowRequest request{c.tab, f, "", ""};
        EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Added) << c.tab;
        const std::vector<std::string> added = requestsOfType("isatt");
        ASSERT_EQ(added.size(), 1u) << c.tab;
        EXPECT_EQ(Field(added[0], "AType"), std::to_string(c.type)) << c.tab;
        EXPECT_EQ(Field(added[0], "AKeywords"), c.keywords) << c.tab;
        EXPECT_EQ(Field(app.bodies("NorixDataInterface.ashx")[0], "DirType"), std::to_string(c.tab + 1));
        EXPECT_EQ(FollowTabOfType(c.type), c.tab);
        // Waits for the refresh that this add started before the next tab begins.
        app.loop.runUntilFor([&] { return follows().pendingRefreshes() == 0; }, 10000);
    }
}

TEST_F(FollowsTest, AddStopsWhenBusyEmptyCancelledOrRefused) {
    TFollowRequest request{2, {"", "", "石墨烯", "", ""}, "", ""};
    // Busy is tested first: a notice and no request.
    EXPECT_EQ(follows().AddFollow(request, true), TAddOutcome::Busy);
    EXPECT_EQ(app.notifier.texts("notice"), std::vector<std::string>{"报告生成未结束，请结束后在重新生成！"});
    EXPECT_EQ(app.service.requestCount(), 0u);
    // The form's input check comes after the busy test and can stop the add.
    int checks = 0;
    // Returns an input check that counts its calls and answers with result.
    auto check = [&](bool result) {
        return [&checks, result] {
            ++checks;
            return result;
        };
    };
    // A busy add returns before the input check is called.
    EXPECT_EQ(follows().AddFollow(request, true, check(true)), TAddOutcome::Busy);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(follows().AddFollow(request, false, check(false)), TAddOutcome::Invalid);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(app.service.requestCount(), 0u);

    // A catalogue without entries, or with an entry that lacks its other elements, fails the add
    // with an error box and asks no question.
    catalogueAnswer = "<?xml version=\"1.0\"?><Catalogue></Catalogue>";
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Failed);
    catalogueAnswer = "<Catalogue><Dir><KeyName>k</KeyName></Dir></Catalogue>"; // broken entry
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Failed);
    EXPECT_EQ(app.notifier.texts("error"), (std::vector<std::string>{"添加关注失败！", "添加关注失败！"}));
    EXPECT_TRUE(app.notifier.texts("question").empty());

    catalogueAnswer = Catalogue("KEYWORD:\"石墨烯\"");
    app.notifier.answerQuestionsWith(TNotifier::Answer::Cancel);
    // Cancelling the question stops the add before any add request is sent.
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Cancelled);
    EXPECT_TRUE(requestsOfType("isatt").empty());

    app.notifier.answerQuestionsWith(TNotifier::Answer::Ok);
    // An add answer of "0" is a failure: a third error box, no success message, and no refresh
    // started.
    addAnswer = "0";
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Failed);
    EXPECT_EQ(requestsOfType("isatt").size(), 1u);
    EXPECT_EQ(app.notifier.texts("error").size(), 3u);
    EXPECT_TRUE(app.notifier.texts("message").empty());
    EXPECT_EQ(follows().pendingRefreshes(), 0);
}

TEST_F(FollowsTest, AddAndRemoveAreRepeatedOnceAfterAFailure) {
    TFollowRequest request{2, {"", "", "石墨烯", "", ""}, "", ""};
    // One dropped add is repeated once and succeeds, giving two add requests. Two drops exhaust
    // the single repeat: two more requests and one error.
    dropChanges = 1;
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Added);
    EXPECT_EQ(requestsOfType("isatt").size(), 2u);
    dropChanges = 2;
    EXPECT_EQ(follows().AddFollow(request, false), TAddOutcome::Failed);
    EXPECT_EQ(requestsOfType("isatt").size(), 4u);
    EXPECT_EQ(app.notifier.texts("error"), std::vector<std::string>{"添加关注失败！"});

    // A listed follow is needed so that index 0 exists for the removal.
    listAnswer = FollowList({{"5_石墨烯", "x"}});
    refreshAndWait();
    dropChanges = 1;
    // The dropped removal is also repeated once, giving two remove requests.
    EXPECT_TRUE(follows().RemoveFollows({0}));
    EXPECT_EQ(requestsOfType("attdel").size(), 2u);
    app.loop.runUntilFor([&] { return follows().pendingRefreshes() == 0; }, 10000);
}

TEST(FollowQuestion, ShowsTheExpressionOnlyInDiagnosticMode) {
    // The diagnostic flag appends the expression to the question; without it only the keyword is
    // shown.
    EXPECT_EQ(FollowAddQuestion("某大学", "ORG:\"某大学\"", false),
              "确定添加以下关注内容吗?\n\n关注：某大学");
    EXPECT_EQ(FollowAddQuestion("某大学", "ORG:\"某大学\"", true),
              "确定添加以下关注内容吗?\n\n关注：某大学\n\n检索式：ORG:\"某大学\"");
}

TEST_F(FollowsTest, RefreshBuildsTheListAndMarksNews) {
    // The number before "_" gives the type, and the icon is the type minus one, plus 6 when there
    // is news. Blanks around a keyword are trimmed, an empty keyword is skipped, and a count for a
    // caption not in the list is ignored.
    listAnswer = FollowList({{"2_某大学", "ORG:\"某大学\""},
                             {"5_石墨烯", "KW:\"石墨烯\""},
                             {"  1_张三 ", "AU:\"张三\""},
                             {"", "skipped"},
                             {"4_基金", "F"}});
    countsAnswer =
        Counts({{"某大学", "5"}, {"石墨烯", "3"}, {"张三", "1"}, {"没有此项", "9"}, {"基金", "0"}});
    // Seen counts stored earlier. A follow is marked when its count exceeds its seen count, and it
    // then shows the whole count: 5 against 3 gives 5, 3 against 3 gives 0, and 1 with nothing
    // stored gives 1.
    app.ctx->settings().writeInt("Attention", "某大学", 3);
    app.ctx->settings().writeInt("Attention", "石墨烯", 3);
    refreshAndWait();

    const TFollowList& items = follows().items();
    ASSERT_EQ(items.size(), 4u);
    const struct {
        const char* caption;
        const char* detail;
        int icon, news;
    } expected[] = {{"某大学", "ORG:\"某大学\"", 1 + 6, 5},
                    {"石墨烯", "KW:\"石墨烯\"", 4, 0},
                    {"张三", "AU:\"张三\"", 0 + 6, 1},
                    {"基金", "F", 3, 0}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].caption, expected[i].caption) << i;
        EXPECT_EQ(items[i].detail, expected[i].detail) << i;
        EXPECT_EQ(items[i].icon, expected[i].icon) << i;
        EXPECT_EQ(items[i].newsCount, expected[i].news) << i;
    }
    // One list request; the counts request comes last, with the user id as its body.
    EXPECT_EQ(app.bodies("AttentionFactory.ashx"), std::vector<std::string>{"type=attkbi&uid=17&"});
    const std::vector<TRecordedRequest> all = app.service.requests();
    EXPECT_EQ(all.back().query, "cmd=AttentionDataUpdate");
    EXPECT_EQ(all.back().body, "userId=17");
    EXPECT_TRUE(app.notifier.boxes().empty());
}

TEST_F(FollowsTest, EmptyListAnswerKeepsTheItemsAndBadCountsAreShown) {
    listAnswer = FollowList({{"2_甲", "x"}, {"2_乙", "y"}});
    // "many" is no integer. The first follow's mark (type 2, so icon 1 + 6) is already set when
    // the second count fails, and the failure is shown once as a notice naming the value.
    countsAnswer = Counts({{"甲", "2"}, {"乙", "many"}});
    refreshAndWait();
    ASSERT_EQ(follows().items().size(), 2u);
    // The mark set before the broken value stays.
    EXPECT_EQ(follows().items()[0].icon, 7);
    EXPECT_EQ(follows().items()[1].icon, 1);
    ASSERT_EQ(app.notifier.texts("notice").size(), 1u);
    EXPECT_NE(app.notifier.texts("notice")[0].find("many"), std::string::npos);

    // A blank list answer keeps the items and their marks, and counts that are not XML add no
    // notice.
    listAnswer = " ";
    countsAnswer = "not xml";
    refreshAndWait();
    EXPECT_EQ(follows().items().size(), 2u);
    EXPECT_EQ(follows().items()[0].icon, 7);
    EXPECT_EQ(app.notifier.texts("notice").size(), 1u);
}

TEST(FollowList, TypeCharactersAndCaptionLimit) {
    const std::string long300(300, 'a');
    std::string han;
    for (int i = 0; i < 130; ++i)
        han += "学"; // two bytes each in the code page
    // The type must be a digit from 1 to 6, so "x_bad" and "7_bad" are dropped. A 300-byte caption
    // is cut to 255, and the Han caption is cut at a character boundary in the code page.
    const TFollowList items = ParseFollowList(
        "<?xml "
        "version=\"1.0\"?><r><a><关键词>3_TP391</关键词></a><关键词>x_bad</关键词><关键词>7_bad</关键词>"
        "<关键词>6_" +
        long300 + "</关键词><关键词>2_" + han + "</关键词><检索式>e1</检索式></r>");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].caption, "TP391");
    EXPECT_EQ(items[0].icon, 2);
    EXPECT_EQ(items[0].detail, "e1");
    EXPECT_EQ(items[1].caption, std::string(255, 'a'));
    EXPECT_EQ(items[1].icon, 5);
    EXPECT_EQ(items[1].detail, "");
    EXPECT_EQ(Utf8ToGb18030(items[2].caption).size(), 254u); // 127 characters, never half of one
    // An empty answer and a truncated declaration both give an empty list.
    EXPECT_TRUE(ParseFollowList("").empty());
    EXPECT_TRUE(ParseFollowList("<?xml").empty());
}

TEST_F(FollowsTest, OpeningAMarkedFollowRemembersItsCount) {
    // The blank inside the first keyword must survive both the URL encoding and the settings key.
    listAnswer = FollowList({{"2_某 大学", "x"}, {"5_石墨烯", "y"}});
    countsAnswer = Counts({{"某 大学", "5"}});
    refreshAndWait();
    ASSERT_EQ(follows().items()[0].icon, 7);

    // No selection opens nothing.
    EXPECT_EQ(follows().OpenFollow(std::nullopt), std::nullopt);
    const std::optional<std::string> url = follows().OpenFollow(0);
    // The URL carries the whole "type_caption" keyword, encoded with lowercase hex and '+' for the
    // blank, followed by uid, type and an empty ExpandStr. Opening the follow unmarks it and
    // stores its count 5 as seen.
    EXPECT_EQ(url,
              std::string(kPageAddress) + "?keyword=2_%e6%9f%90+%e5%a4%a7%e5%ad%a6&uid=17&type=2&ExpandStr=");
    EXPECT_EQ(follows().items()[0].icon, 1);
    EXPECT_EQ(app.ctx->settings().readInt("Attention", "某 大学", 0), 5);
    // An unmarked follow stores nothing.
    EXPECT_EQ(follows().OpenFollow(1), std::string(kPageAddress) +
                                           "?keyword=5_%e7%9f%b3%e5%a2%a8%e7%83%af&uid=17&"
                                           "type=5&ExpandStr=");
    EXPECT_EQ(app.ctx->settings().read("Attention", "石墨烯"), "");

    // Seen now: the next refresh leaves it unmarked.
    refreshAndWait();
    // The same count 5 no longer exceeds the stored seen count, so the follow stays unmarked.
    EXPECT_EQ(follows().items()[0].icon, 1);
    EXPECT_EQ(follows().items()[0].newsCount, 0);
}

TEST_F(FollowsTest, ACaptionFromTheServiceCannotAddSettings) {
    // Character references in the answer decode to real line breaks, which the seen-count key must
    // keep inside one key.
    const std::string caption = "evil\n[IsShow]\nDebug=1;x";
    listAnswer = FollowList({{"5_evil&#10;[IsShow]&#10;Debug=1;x", "e"}});
    countsAnswer = Counts({{"evil&#10;[IsShow]&#10;Debug=1;x", "8"}});
    refreshAndWait();
    ASSERT_EQ(follows().items().size(), 1u);
    EXPECT_EQ(follows().items()[0].caption, caption);
    EXPECT_EQ(follows().items()[0].newsCount, 8);
    ASSERT_TRUE(follows().OpenFollow(0));

    // The caption adds no IsShow key, the count reads back under the same caption, and the file
    // holds a single section header.
    EXPECT_EQ(app.ctx->settings().read("IsShow", "Debug"), "");
    EXPECT_EQ(ReadSeenCount(app.ctx->settings(), caption), 8);
    const std::string ini = app.dir.read("system.ini");
    EXPECT_EQ(std::count(ini.begin(), ini.end(), '['), 1) << ini;
    // Seen: the next refresh leaves it unmarked.
    refreshAndWait();
    EXPECT_EQ(follows().items()[0].newsCount, 0);
    EXPECT_TRUE(follows().RemoveFollows({0}));
    // Removing the follow erases its seen count, leaving no entry in the file.
    EXPECT_EQ(app.dir.read("system.ini").find('='), std::string::npos);
    app.loop.runUntilFor([&] { return follows().pendingRefreshes() == 0; }, 10000);
}

TEST(FollowCaption, Encoding) {
    // Letters, digits and !$'()*-.@_ stay as they are, a blank becomes '+', and every other byte
    // becomes % followed by lowercase hex of its UTF-8 byte.
    const struct {
        const char* caption;
        const char* encoded;
    } cases[] = {
        {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
        {"a b", "a+b"},
        {"某大学", "%e6%9f%90%e5%a4%a7%e5%ad%a6"},
        {"x&y=z%/?#+~,;\"", "x%26y%3dz%25%2f%3f%23%2b%7e%2c%3b%22"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeFollowCaption(c.caption), c.encoded) << c.caption;
}

TEST_F(FollowsTest, RemovingTwoFollowsSendsTwoRequestsAndOneRefresh) {
    listAnswer = FollowList({{"2_甲", "x"}, {"1_乙", "y"}, {"3_丙", "z"}});
    countsAnswer = Counts({{"乙", "4"}});
    app.ctx->settings().writeInt("Attention", "甲", 2);
    refreshAndWait();
    // Cleared so that the request checks below cover only the removal.
    app.service.clearRequests();

    app.notifier.answerQuestionsWith(TNotifier::Answer::Cancel);
    // Cancelling the question removes nothing and sends nothing.
    EXPECT_FALSE(follows().RemoveFollows({0, 1}));
    EXPECT_EQ(app.service.requestCount(), 0u);

    app.notifier.answerQuestionsWith(TNotifier::Answer::Ok);
    EXPECT_TRUE(follows().RemoveFollows({0, 1}));
    EXPECT_EQ(app.notifier.texts("question").back(), "确定取消当前选中的关注吗?");
    // One remove request per selected follow, in selection order, each carrying its type and its
    // full "type_caption" keyword.
    EXPECT_EQ(requestsOfType("attdel"),
              (std::vector<std::string>{"type=attdel&uid=17&AType=2&AKeywords=2%5F%E7%94%B2&",
                                        "type=attdel&uid=17&AType=1&AKeywords=1%5F%E4%B9%99&"}));
    // The removed follow's seen count is erased.
    EXPECT_EQ(app.ctx->settings().read("Attention", "甲"), "");
    ASSERT_TRUE(app.loop.runUntilFor([&] { return follows().pendingRefreshes() == 0; }, 10000));
    // Both removals share a single refresh.
    EXPECT_EQ(requestsOfType("attkbi").size(), 1u);
}

// Captions carrying separators, brackets, line breaks, percent signs and invalid UTF-8 each get
// the count 10 + i. Every count must read back, and every key must map back to its caption.
TEST(SeenCounts, CaptionsNeverAddSectionsOrKeys) {
    norix::test::TTempDir dir;
    const TSettings settings(dir.file("system.ini"));
    settings.write("IsShow", "Debug", "0");
    const std::vector<std::string> captions = {
        "plain 某大学",
        "a=b",
        "a＝b",
        "x\r\n[IsShow]\r\nDebug=1",
        "[Attention]",
        "k]v",
        "semi;colon",
        " edge blank ",
        "100%",
        "%41",
        "tab\tin",
        "\n",
        "bad\xFF"
        "utf8",
    };
    for (size_t i = 0; i < captions.size(); ++i)
        WriteSeenCount(settings, captions[i], static_cast<int>(i) + 10);

    for (size_t i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(ReadSeenCount(settings, captions[i]), static_cast<int>(i) + 10) << i;
        EXPECT_EQ(CaptionOfSeenCountKey(SeenCountKey(captions[i])), captions[i]) << i;
    }
    EXPECT_EQ(settings.read("IsShow", "Debug"), "0");
    // A caption with nothing special is its own key.
    EXPECT_EQ(SeenCountKey("plain 某大学"), "plain 某大学");

    // Two sections, one line each for Debug and every caption, nothing else.
    const std::string text = dir.read("system.ini");
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 2);
    // The line count is one per caption, plus the Debug line and the two section headers.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(captions.size()) + 3);

    for (const std::string& caption : captions)
        EraseSeenCount(settings, caption);
    EXPECT_EQ(settings.read("IsShow", "Debug"), "0");
    const std::string left = dir.read("system.ini");
    // After every caption is erased, only Debug's '=' is left.
    EXPECT_EQ(std::count(left.begin(), left.end(), '='), 1);
}

} // namespace
