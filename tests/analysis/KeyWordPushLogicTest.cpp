// Keyword push without a display: the queries it builds, what it sends, how it
// reads the answer, its ticks and result, and the setting that switches it off.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "analysis/KeyWordPushLogic.h"

namespace norix::test {

namespace {

// Tests the keyword push in two layers. The first is the free functions that build the query,
// narrow it by the fund and recent-year boxes and read the XML answer. The second is
// TKeyWordPushLogic, which starts on the Question page, fetches suggestions with getMore, fetches
// again on filter, keeps a tick per row, turns ticks into a result with finish and writes the
// wizard setting. The fixture answers each request by its exact form body, so the rows that come
// back show which query was sent. kBase is the query for the default form: each search field as
// FIELD:"topic", joined by OR inside double parentheses.
const std::string kBase = "((TITLE:\"数据挖掘\" OR KEYWORD:\"数据挖掘\"))";

// Builds an answer in the service's shape, with one KeyWord element per pair in the given order,
// so tests can expect rows in that same order.
std::string Answer(const std::vector<std::pair<std::string, std::string>>& words) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeyWords>";
    for (const auto& [word, index] : words)
        out += "<KeyWord><Key>" + word + "</Key><Value>" + index + "</Value></KeyWord>";
    return out + "</KeyWords>";
}

// Flattens rows to word=index with a trailing + on a ticked row, so one comparison checks text,
// order and ticks together.
std::vector<std::string> Words(const std::vector<TKeywordRow>& rows) {
    std::vector<std::string> out;
    for (const TKeywordRow& r : rows)
        out.push_back(r.word + "=" + r.index + (r.ticked ? "+" : ""));
    return out;
}

class KeyWordPushLogicTest : public ::testing::Test, public TAppFixture {
protected:
    /// Answers KeyWordPush by the query it was asked: `byQuery` or an empty answer.
    void serve(std::map<std::string, std::string> byQuery) {
        // Each body is compared whole against the form the logic should build. A query not in the
        // map gets an empty answer, which ReadKeywordPushAnswer reads as no answer at all.
        service.on("NorixDataInterface.ashx", [byQuery](const TRecordedRequest& r) {
            for (const auto& [query, answer] : byQuery)
                if (r.body == BuildFormBody({{"size", "1000"}, {"query", query}})) return TReply::Ok(answer);
            return TReply::Ok("");
        });
    }
    /// How many requests arrived; each must be a KeyWordPush command asking for 1000 words.
    size_t pushRequests() const {
        // Checks every recorded request before returning the count, so a stray command or size
        // fails the test instead of only changing the number.
        for (const TRecordedRequest& r : service.requests()) {
            EXPECT_EQ(r.query, "cmd=KeyWordPush");
            EXPECT_TRUE(r.body.starts_with("size=1000&query=")) << r.body;
        }
        return service.requestCount();
    }
    TKeyWordPushLogic logic(const TKeywordPushForm& form = {"TITLE,KEYWORD", "", ""}) {
        TKeyWordPushLogic l(*ctx, "数据挖掘", form);
        // Fixing the year at 2014 makes the recent box's window YEAR:[2012 TO 2014] in the tests
        // below.
        l.setYear(2014);
        return l;
    }
};

} // namespace

TEST(KeyWordPushQuery, BaseQueryTakesTopicDisciplineAndCoreJournals) {
    struct Case {
        TKeywordPushForm form;
        std::string expected;
    };
    // An empty field list gives the bare quoted topic. Discipline and core clauses are each
    // parenthesised and joined by AND in that order, and core numbers come out ascending, so "3,1"
    // puts CORE:"1" first.
    const Case cases[] = {
        {{"TITLE,KEYWORD", "", ""}, kBase},
        {{"", "", ""}, "(\"数据挖掘\")"},
        {{"TITLE", "TP18", ""}, "(TITLE:\"数据挖掘\") AND (TP18)"},
        {{"TITLE", "", "3,1"}, "(TITLE:\"数据挖掘\") AND (CORE:\"1\" OR CORE:\"3\")"},
        {{"ABSTRACT", "TP18 OR TP391", "5"}, "(ABSTRACT:\"数据挖掘\") AND (TP18 OR TP391) AND (CORE:\"5\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeywordPushQuery("数据挖掘", c.form), c.expected) << c.form.searchFields;
}

TEST(KeyWordPushQuery, CoreClauseFollowsTheBoxOrder) {
    EXPECT_EQ(CoreClause(""), "");
    // Numbers are sorted ascending whatever order they were given in, and "9" alone yields no
    // clause.
    EXPECT_EQ(CoreClause("1,3"), "CORE:\"1\" OR CORE:\"3\"");
    EXPECT_EQ(CoreClause("5,2,4"), "CORE:\"2\" OR CORE:\"4\" OR CORE:\"5\"");
    EXPECT_EQ(CoreClause("9"), "");
}

TEST(KeyWordPushQuery, FilterBoxesAlwaysStartFromTheBaseQuery) {
    const std::string b = "(X)";
    EXPECT_EQ(FilteredKeywordPushQuery(b, false, false, 2014), b);
    // Each box wraps the query built so far and ANDs its term; with both boxes ticked, the fund
    // term sits inside and the year window outside. The window covers the given year and the two
    // before it, so 2027 gives 2025 to 2027.
    EXPECT_EQ(FilteredKeywordPushQuery(b, true, false, 2014), "((X)) AND FUNDSUPPORT:1");
    EXPECT_EQ(FilteredKeywordPushQuery(b, false, true, 2014), "((X)) AND YEAR:[2012 TO 2014]");
    EXPECT_EQ(FilteredKeywordPushQuery(b, true, true, 2014),
              "(((X)) AND FUNDSUPPORT:1) AND YEAR:[2012 TO 2014]");
    EXPECT_EQ(FilteredKeywordPushQuery(b, false, true, 2027), "((X)) AND YEAR:[2025 TO 2027]");
}

TEST(KeyWordPushAnswer, ReadsKeyAndValueOfEveryChild) {
    struct Case {
        std::string answer;
        std::optional<std::vector<std::string>> words;
    };
    // Blank or whitespace-only text means no answer (nullopt), while XML without KeyWord children
    // or unparsable text means an answer with no rows. Text before the document, CDATA and
    // comments are accepted, and a child without Key still yields a row with an empty word.
    const Case cases[] = {
        {"", std::nullopt},
        {" \r\n ", std::nullopt},
        {Answer({{"人工智能", "98.5"}, {"机器学习", "87"}}),
         std::vector<std::string>{"人工智能=98.5", "机器学习=87"}},
        {"?" + Answer({{"聚类", "3"}}), std::vector<std::string>{"聚类=3"}},
        {"<R><W><Key><![CDATA[A&B]]></Key><Value>1</Value></W><!-- x --><W><Value>2</Value></W></R>",
         std::vector<std::string>{"A&B=1", "=2"}},
        {"<R/>", std::vector<std::string>{}},
        {"not xml <", std::vector<std::string>{}},
    };
    for (const Case& c : cases) {
        const auto rows = ReadKeywordPushAnswer(c.answer);
        ASSERT_EQ(rows.has_value(), c.words.has_value()) << c.answer;
        if (rows) {
            EXPECT_EQ(Words(*rows), *c.words) << c.answer;
        }
    }
}

TEST_F(KeyWordPushLogicTest, GetMoreSendsTheBaseQueryAndShowsTheSuggestions) {
    serve({{kBase, Answer({{"人工智能", "98"}, {"机器学习", "87"}})}});
    TKeyWordPushLogic l = logic();
    EXPECT_EQ(l.page(), TKeyWordPushLogic::Page::Question);
    l.getMore();
    EXPECT_EQ(l.page(), TKeyWordPushLogic::Page::Suggestions);
    // getMore sends exactly one request, form-encoded with a trailing ampersand, and a good answer
    // raises no message box.
    ASSERT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(
        service.requests()[0].body,
        "size=1000&query=%28%28TITLE%3A%22%E6%95%B0%E6%8D%AE%E6%8C%96%E6%8E%98%22+OR+KEYWORD%3A%22%E6%95%B0%"
        "E6%8D%AE%E6%8C%96%E6%8E%98%22%29%29&");
    EXPECT_EQ(Words(l.rows()), (std::vector<std::string>{"人工智能=98", "机器学习=87"}));
    EXPECT_TRUE(notifier.boxes().empty());
}

TEST_F(KeyWordPushLogicTest, FilterBoxesSendTheQueryForTheirCurrentStates) {
    const std::string fund = "(" + kBase + ") AND FUNDSUPPORT:1";
    const std::string both = "(" + fund + ") AND YEAR:[2012 TO 2014]";
    const std::string recent = "(" + kBase + ") AND YEAR:[2012 TO 2014]";
    // Every filter call rebuilds its query from the base, not from the previous filter, so each
    // box state matches one entry here. The five requests expected later are getMore plus four
    // filters.
    serve({{kBase, Answer({{"A", "1"}})},
           {fund, Answer({{"F", "2"}})},
           {both, Answer({{"B", "3"}})},
           {recent, Answer({{"R", "4"}, {"S", "5"}})}});
    TKeyWordPushLogic l = logic();
    l.getMore();
    l.setTicked(0, true);
    l.filter(true, false);
    EXPECT_EQ(Words(l.rows()), std::vector<std::string>{"F=2"});
    l.filter(true, true);
    EXPECT_EQ(Words(l.rows()), std::vector<std::string>{"B=3"});
    l.filter(false, true);
    EXPECT_EQ(l.lastQuery(), recent);
    EXPECT_EQ(Words(l.rows()), (std::vector<std::string>{"R=4", "S=5"}));
    l.filter(false, false);
    EXPECT_EQ(l.lastQuery(), kBase);
    EXPECT_EQ(pushRequests(), 5u);
    // A refilled list starts without ticks.
    EXPECT_EQ(Words(l.rows()), std::vector<std::string>{"A=1"});
}

TEST_F(KeyWordPushLogicTest, BlankOrFailedAnswersKeepTheListAndNonXmlEmptiesIt) {
    const std::string fund = "(" + kBase + ") AND FUNDSUPPORT:1";
    serve({{kBase, Answer({{"A", "1"}, {"B", "2"}})}, {fund, "  "}});
    TKeyWordPushLogic l = logic();
    l.getMore();
    l.setTicked(1, true);
    // A blank answer leaves both the rows and the tick on B in place, and shows nothing.
    l.filter(true, false);
    EXPECT_EQ(Words(l.rows()), (std::vector<std::string>{"A=1", "B=2+"}));
    EXPECT_TRUE(notifier.boxes().empty());

    // A dropped connection also keeps the list, but reports the error text through the notifier.
    service.always(TReply::CloseConnection());
    l.filter(false, true);
    EXPECT_EQ(Words(l.rows()), (std::vector<std::string>{"A=1", "B=2+"}));
    EXPECT_EQ(notifier.texts("error"), std::vector<std::string>{"KeyWordPush方法出错！"});

    service.always(TReply::Ok("<broken"));
    // Text that is not XML reads as an answer with no rows, so the list is emptied.
    l.filter(false, false);
    EXPECT_TRUE(l.rows().empty());
}

TEST_F(KeyWordPushLogicTest, FinishReturnsTheTickedWordsInListOrder) {
    serve({{kBase, Answer({{"人工智能", "9"}, {"大数据", "8"}, {"机器学习", "7"}, {"深度 学习", "6"}})}});
    TKeyWordPushLogic l = logic();
    // Before getMore there are no rows, so finish returns no words; a later tick at index 9, past
    // the four rows, is ignored.
    EXPECT_EQ(l.finish(true).words, "");
    l.getMore();
    l.setTicked(2, true);
    l.setTicked(0, true);
    l.setTicked(9, true);
    TKeywordPushResult r = l.finish(true);
    // Words come out in list order, not tick order, joined by commas, and combine is simply the
    // flag passed to finish.
    EXPECT_EQ(r.words, "人工智能,机器学习");
    EXPECT_TRUE(r.combine);
    l.setTicked(3, true);
    l.setTicked(0, false);
    r = l.finish(false);
    // A word containing a blank is wrapped in double quotes.
    EXPECT_EQ(r.words, "机器学习,\"深度 学习\"");
    EXPECT_FALSE(r.combine);
}

TEST_F(KeyWordPushLogicTest, WizardSettingIsReadAndWrittenAtOnce) {
    // With nothing written the wizard counts as enabled, and "0" under IsShow/TuiShongKey switches
    // it off.
    EXPECT_TRUE(KeywordPushWizardEnabled(ctx->settings()));
    dir.write("system.ini", "[IsShow]\nTuiShongKey=0\n");
    EXPECT_FALSE(KeywordPushWizardEnabled(ctx->settings()));
    TKeyWordPushLogic l = logic();
    // setDontShowAgain writes the setting at once and inverted (false stores "1", true stores
    // "0"), and it sends no request.
    l.setDontShowAgain(false);
    EXPECT_EQ(ctx->settings().read("IsShow", "TuiShongKey"), "1");
    EXPECT_TRUE(KeywordPushWizardEnabled(ctx->settings()));
    l.setDontShowAgain(true);
    EXPECT_EQ(ctx->settings().read("IsShow", "TuiShongKey"), "0");
    EXPECT_TRUE(service.requests().empty());
}

} // namespace norix::test
