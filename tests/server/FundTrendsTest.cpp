// Fund trends over HTTP with the client's own field lists: each trend word's index per year
// agrees with that year's hot-word list, and the fund search log is stored.

#include "ServerFixture.h"

#include "service/DataInterface.h"

#include <gtest/gtest.h>

#include <map>

namespace norix::server::test {
namespace {

using norix::TFieldList;

// The fund query as the client's fund form builds it (quote mode 1).
const std::string kFundQuery = "(FUND_ANYNAME:*国家自然科学基金*)";

/// Key -> Value of a KeysTool answer, as the hot-word workbook reads it.
std::map<std::string, long long> HotWords(const std::string& query) {
    // Asks KeysTool for up to 400 entries of the CKEY cluster for this query on the Chinese
    // journal index. A failed call is recorded but does not stop the helper, so the result is then
    // read from whatever answer came back.
    const auto r = LayerFor(DemoStore())
                       .dataInterfaceCall("KeysTool", {{"Query", query},
                                                       {"ClusterName", "CKEY"},
                                                       {"Size", "400"},
                                                       {"IndexName", "ov_mds_chn_qikan"}});
    EXPECT_TRUE(r.ok) << r.error;
    std::map<std::string, long long> out;
    const auto doc1 = ParseXml(r.answer);
    // Each child of the root element is one entry. If a Key repeats, its last Value wins, and
    // std::stoll throws if a Value is not a number.
    for (const auto& item : doc1.document_element().children())
        out[item.child_value("Key")] = std::stoll(item.child_value("Value"));
    return out;
}

/// The trend answer read by position, as the trend workbook reads it: word, then one index per year.
std::vector<std::pair<std::string, std::vector<long long>>> Trends(const TNewFundReportArgs& args) {
    // The body is built from the typed arguments by commands::NewFundReportFactory, so the field
    // list is the client's and is not spelled out here.
    const auto r =
        LayerFor(DemoStore()).dataInterfaceCall("NewFundReportFactory", commands::NewFundReportFactory(args));
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::pair<std::string, std::vector<long long>>> out;
    const auto doc2 = ParseXml(r.answer);
    for (const auto& word : doc2.document_element().children()) {
        // In each word element, the first child holds the word and every later sibling holds one
        // year's index in year order. Position 0 is therefore the start year.
        auto child = word.first_child();
        out.emplace_back(child.text().get(), std::vector<long long>());
        for (child = child.next_sibling(); child; child = child.next_sibling())
            out.back().second.push_back(std::stoll(child.text().get()));
    }
    return out;
}

TEST(ServerFundTrends, EachYearsIndexIsTheWordsValueInThatYearsHotWordList) {
    const long long first = 2016, last = 2021;
    // Trend words worth following: the fund's top hot words over the span, and one it never had.
    std::vector<std::string> words;
    // std::map iterates in key order, so the four words kept are the first four keys with a value
    // of at least 3, not the four largest values.
    for (const auto& [word, value] : HotWords(kFundQuery + " AND YEAR:[2016 TO 2021]"))
        if (words.size() < 4 && value >= 3) words.push_back(word);
    ASSERT_EQ(words.size(), 4u) << "the demo store should give the fund several hot words";
    words.push_back("不存在的热词");

    // The five words are joined with four different separators: a full-width comma, a comma, a
    // space and a full-width semicolon. This checks that each one splits. With 2016 to 2021, every
    // row must carry six indexes.
    const auto trends =
        Trends({1, 1, kFundQuery, first, last,
                words[0] + "，" + words[1] + "," + words[2] + " " + words[3] + "；" + words[4]});
    ASSERT_EQ(trends.size(), words.size());
    long long nonZero = 0;
    // For each year, the hot-word list of that single year is fetched. Each row's entry at y -
    // first must equal the word's value there, or 0 if the word is absent. For example, y = 2018
    // checks entry 2.
    for (long long y = first; y <= last; ++y) {
        const auto list =
            HotWords(kFundQuery + " AND YEAR:[" + std::to_string(y) + " TO " + std::to_string(y) + "]");
        for (size_t w = 0; w < words.size(); ++w) {
            EXPECT_EQ(trends[w].first, words[w]);
            ASSERT_EQ(trends[w].second.size(), static_cast<size_t>(last - first + 1));
            const auto it = list.find(words[w]);
            const long long expected = it == list.end() ? 0 : it->second;
            EXPECT_EQ(trends[w].second[y - first], expected) << words[w] << " in " << y;
            // This counts the cells whose expected value is not 0. Five words over six years give
            // 30 cells.
            nonZero += expected != 0;
        }
    }
    // More than 5 nonzero cells out of 30 are required, so an answer of all zeros cannot pass
    // against empty lists.
    EXPECT_GT(nonZero, 5) << "the comparison should not be between zeros only";
}

TEST(ServerFundTrends, WordsAreSplitAtEverySeparatorAndCountOnce) {
    const auto trends =
        Trends({1, 1, kFundQuery, 2020, 2020, " 数据挖掘、机器学习;数据挖掘\n\"深度学习\"，，"});
    std::vector<std::string> words;
    for (const auto& t : trends)
        words.push_back(t.first);
    EXPECT_EQ(words, (std::vector<std::string>{"数据挖掘", "机器学习", "深度学习"}));
    // Words made only of separators give an empty answer, not an error.
    EXPECT_TRUE(Trends({1, 1, kFundQuery, 2020, 2021, " ，"}).empty());
}

TEST(ServerFundTrends, BadSpansAndQueriesAreRefused) {
    struct TCase {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"end before start", "UserId=1&RegId=1&Query=%22a%22&StartYear=2020&EndYear=2019&ThemeKeys=a&", 400},
        {"span of centuries", "UserId=1&RegId=1&Query=%22a%22&StartYear=1000&EndYear=2020&ThemeKeys=a&", 400},
        {"year not a number", "UserId=1&RegId=1&Query=%22a%22&StartYear=x&EndYear=2020&ThemeKeys=a&", 400},
        {"no words field", "UserId=1&RegId=1&Query=%22a%22&StartYear=2019&EndYear=2020&", 400},
        {"syntax error", "UserId=1&RegId=1&Query=%28%22a%22&StartYear=2019&EndYear=2020&ThemeKeys=a&", 200},
    };
    // Bodies are posted raw so that bad values reach the server's own parsing. Every answer must
    // have an Error root element. A query syntax error still comes back with status 200, while a
    // bad span or a missing field gives 400.
    for (const TCase& c : cases) {
        const auto [status, body] =
            RawPost(DemoStore(), "NorixDataInterface.ashx?cmd=NewFundReportFactory", c.body);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_STREQ(ParseXml(body).document_element().name(), "Error") << c.what;
    }
}

TEST(ServerFundTrends, SearchLogIsStoredAsSentAndBadTimesAreRefused) {
    // The query contains a quote and a statement terminator. Reading it back through a bound
    // parameter shows it was stored exactly as sent.
    const std::string query =
        kFundQuery + " AND YEAR:[2012 TO 2014] AND TITLE:\"x'); DROP TABLE fundlog;--\"";
    const auto r =
        LayerFor(DemoStore())
            .dataInterfaceCall("FundSearchLog", commands::FundSearchLog({7, 3, query, "2024-05-01 09:00:00",
                                                                         "2024-05-01 09:00:42"}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.answer, "true");
    // The row is read straight from the store's database connection and looked up by the exact
    // query text.
    auto st = DemoStore().service->index().connection().prepare(
        "SELECT uid, regid, started, ended FROM fundlog WHERE query = ?1");
    st.bind(1, query);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.intAt(0), 7);
    EXPECT_EQ(st.intAt(1), 3);
    EXPECT_EQ(st.textAt(2), "2024-05-01 09:00:00");
    EXPECT_EQ(st.textAt(3), "2024-05-01 09:00:42");

    // Only the form "YYYY-MM-DD HH:MM:SS" passes. A bare date, a T separator, a non-digit second
    // and an empty value are each refused with 400. EndTime is valid, written with a plus for the
    // space and encoded colons, so StartTime alone is at fault.
    for (const char* time : {"2024-05-01", "2024-05-01T09:00:00", "2024-05-01 09:00:0x", ""}) {
        const auto [status, body] = RawPost(DemoStore(), "NorixDataInterface.ashx?cmd=FundSearchLog",
                                            "UserId=1&RegId=1&Query=a&StartTime=" + std::string(time) +
                                                "&EndTime=2024-05-01+09%3A00%3A00&");
        EXPECT_EQ(status, 400) << time;
    }
}

} // namespace
} // namespace norix::server::test
