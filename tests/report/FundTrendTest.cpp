// The fund workbooks' pure parts: the fund query, the derived rows of a trend word,
// the readers of the service's answers and the chart data.
#include <gtest/gtest.h>

#include "base/ConvertError.h"
#include "base/Text.h"
#include "report/BatchModal.h"
#include "report/FundChartPage.h"
#include "report/FundQuery.h"
#include "report/FundTrend.h"

using namespace norix;

namespace {

// A fund-type request carrying the four names; those not passed stay empty, which FundQuery treats
// as absent.
TBatchModal Fund(std::string jj, std::string zt = "", std::string jg = "", std::string xk = "") {
    TBatchModal q;
    q.ReportType = rkFund;
    q.JjName = std::move(jj);
    q.ZtName = std::move(zt);
    q.JgName = std::move(jg);
    q.XkName = std::move(xk);
    return q;
}

// The fund clause comes first, then topic, institution and subject, joined by " AND "; absent
// fields are left out. " OR " inside a name splits it into alternatives that each repeat the
// field. Topic words joined by " AND " are quoted without a field, and each subject code gets ZCID
// and a trailing '*'.
TEST(FundQueryTest, ClausesForTheFieldsThatAreGiven) {
    const struct {
        TBatchModal request;
        const char* query;
    } cases[] = {
        {Fund("国家自然科学基金", "", "", "TP3"), "(FUND_ANYNAME:\"国家自然科学基金\") AND (ZCID:TP3*)"},
        {Fund("A OR B"), "(FUND_ANYNAME:\"A\" OR FUND_ANYNAME:\"B\")"},
        {Fund("基金", "深度学习 AND 图像", "北京大学", "TP391 OR TP18"),
         "(FUND_ANYNAME:\"基金\") AND (\"深度学习\" AND \"图像\") AND (ORG_ANYNAME:\"北京大学\") AND "
         "(ZCID:TP391* OR ZCID:TP18*)"},
        {Fund("基金", "", "清华大学"), "(FUND_ANYNAME:\"基金\") AND (ORG_ANYNAME:\"清华大学\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FundQuery(c.request), c.query);
    // The range is inclusive and keeps both ends even for a single year. It begins with " AND " so
    // it can be appended to any query.
    EXPECT_EQ(YearClause(2012, 2014), " AND YEAR:[2012 TO 2014]");
    EXPECT_EQ(YearClause(2013, 2013), " AND YEAR:[2013 TO 2013]");
}

TEST(FundQueryTest, DefaultNameCutsTheFundAt200BytesOfTheCodePage) {
    std::tm day{};
    day.tm_year = 2024 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 5;
    // tm_mon 2 is March, so the date reads 2024-03-05; it follows the name and a fixed suffix.
    EXPECT_EQ(FundFileName("国家自然科学基金", day), "国家自然科学基金_基金报告_2024-03-05");
    // 99 two-byte characters and "ab" make 200 bytes; one more character would not fit.
    std::string name;
    for (int i = 0; i < 99; ++i)
        name += "基";
    EXPECT_EQ(FundFileName(name + "ab金", day), name + "ab_基金报告_2024-03-05");
    // A character that would straddle byte 200 is left out whole.
    EXPECT_EQ(FundFileName("a" + name + "金金", day), "a" + name + "_基金报告_2024-03-05");
    // FundLogTime zero-pads each time field to two digits.
    day.tm_hour = 7;
    day.tm_min = 8;
    day.tm_sec = 9;
    EXPECT_EQ(FundLogTime(day), "2024-03-05 07:08:09");
}

// Cumulative is the running sum of the index. Each rate is the growth over the previous year's
// value, left blank for the first year and after a 0. For index 4, 5, 10 the annual rates are
// (5−4)/4 = 25.00 and (10−5)/5 = 100.00. The cumulative values 4, 9, 19 give (9−4)/4 = 125.00 and
// (19−9)/9 = 111.11.
TEST(FundTrendTest, DerivedRowsOfAWord) {
    const struct {
        std::vector<long long> index;
        std::vector<long long> cumulative;
        std::vector<std::string> annual, total;
    } cases[] = {
        {{4, 5, 10}, {4, 9, 19}, {"", "25.00", "100.00"}, {"", "125.00", "111.11"}},
        {{0, 3, 6}, {0, 3, 9}, {"", "", "100.00"}, {"", "", "200.00"}},
        {{3, 2, 0, 4}, {3, 5, 5, 9}, {"", "-33.33", "-100.00", ""}, {"", "66.67", "0.00", "80.00"}},
        {{7}, {7}, {""}, {""}},
    };
    for (const auto& c : cases) {
        const TTrendRows rows = DeriveTrendRows(c.index);
        EXPECT_EQ(rows.index, c.index);
        EXPECT_EQ(rows.cumulative, c.cumulative);
        EXPECT_EQ(rows.annualRate, c.annual);
        EXPECT_EQ(rows.cumulativeRate, c.total);
    }
    // GrowthRate takes the earlier value first: (4−3)/3 × 100 = 33.33 to two decimals. A fall
    // gives a negative rate, and an earlier value of 0 gives an empty string.
    EXPECT_EQ(GrowthRate(3, 4), "33.33");
    EXPECT_EQ(GrowthRate(0, 4), "");
    EXPECT_EQ(GrowthRate(6, 4), "-33.33");
}

// Each child of the root is one word. Its first child is the word, and the next `years` children
// are the indexes, whatever their element names. Spaces around a number are trimmed, and children
// beyond the count are ignored.
TEST(FundTrendTest, TrendAnswerIsReadByPosition) {
    const std::string answer =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><R><W><Any>深度学习</Any><a>4</a><b>5</b>"
        "<c>10</c><extra>99</extra></W>\n<X><K>图像</K><y>0</y><y> 3 </y><y>1</y></X></R>";
    const std::vector<TTrendWord> words = ReadTrendAnswer(answer, 3);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].word, "深度学习");
    EXPECT_EQ(words[0].index, (std::vector<long long>{4, 5, 10}));
    EXPECT_EQ(words[1].word, "图像");
    EXPECT_EQ(words[1].index, (std::vector<long long>{0, 3, 1}));
    // A whitespace-only answer means no words, not an error.
    EXPECT_TRUE(ReadTrendAnswer("  \r\n", 3).empty());
}

// A non-integer, a decimal, too few values for the span or a truncated document each throw
// TConvertError rather than yielding a partial list.
TEST(FundTrendTest, TrendAnswerWithAFaultyIndexIsAnError) {
    for (const char* answer : {"<R><W><K>a</K><y>4</y><y>x</y></W></R>", "<R><W><K>a</K><y>4</y></W></R>",
                               "<R><W><K>a</K><y>4.5</y><y>1</y></W></R>", "<R><W>"})
        EXPECT_THROW(ReadTrendAnswer(answer, 2), TConvertError) << answer;
}

// Items keep their order, and Key and Value are found by name, so the second item's swapped order
// reads the same. A missing Value is empty. Whitespace or broken XML give an empty list, not an
// exception.
TEST(FundTrendTest, HotWordListInRankOrder) {
    const std::vector<THotWord> words =
        ReadHotWords("<?xml version=\"1.0\"?><KeysTool><Item><Key>深度学习</Key><Value>12</Value></Item>"
                     "<Item><Value>7</Value><Key>图像</Key></Item><Item><Key>空</Key></Item></KeysTool>");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].key, "深度学习");
    EXPECT_EQ(words[0].value, "12");
    EXPECT_EQ(words[1].key, "图像");
    EXPECT_EQ(words[1].value, "7");
    EXPECT_EQ(words[2].value, "");
    EXPECT_TRUE(ReadHotWords("   ").empty());
    EXPECT_TRUE(ReadHotWords("<broken").empty());
}

// The categories are the years from begin to end inclusive, and each dataset holds cumulative
// sums, so 0, 3, 0 becomes 0, 3, 3. The series name is escaped for a single-quoted attribute,
// every line ends in CR LF, and the whole text is converted to GB18030.
TEST(FundChartPageTest, ChartDataByteForByte) {
    const std::vector<TTrendWord> words{{"深度学习", {4, 5, 10}}, {"it's <x>", {0, 3, 0}}};
    const std::string expected = "<chart caption='科研热词逐年累计趋势分析图' subcaption='' baseFont='宋体' "
                                 "baseFontSize='14' >\r\n"
                                 "<categories>\r\n"
                                 "  <category label='2012' />\r\n"
                                 "  <category label='2013' />\r\n"
                                 "  <category label='2014' />\r\n"
                                 "</categories>\r\n"
                                 "<dataset seriesName='深度学习' >\r\n"
                                 "<set value='4' />\r\n"
                                 "<set value='9' />\r\n"
                                 "<set value='19' />\r\n"
                                 "</dataset>\r\n"
                                 "<dataset seriesName='it&apos;s &lt;x&gt;' >\r\n"
                                 "<set value='0' />\r\n"
                                 "<set value='3' />\r\n"
                                 "<set value='3' />\r\n"
                                 "</dataset>\r\n"
                                 "</chart>\r\n";
    EXPECT_EQ(ChartDataXml(words, 2012, 2014), Utf8ToGb18030(expected));
    EXPECT_EQ(Gb18030ToUtf8(ChartDataXml(words, 2012, 2014)), expected);
    // Without words the span's years are still the categories.
    EXPECT_EQ(
        ChartDataLines({}, 2013, 2014),
        (std::vector<std::string>{"<chart caption='科研热词逐年累计趋势分析图' subcaption='' baseFont='宋体' "
                                  "baseFontSize='14' >",
                                  "<categories>", "  <category label='2013' />",
                                  "  <category label='2014' />", "</categories>", "</chart>"}));
}

TEST(FundChartPageTest, ScriptHoldsTheSameData) {
    const std::string script = ChartDataScript({{"深度\"学习</script>", {4, 5, 10}}}, 2012, 2014);
    EXPECT_NE(script.find("\"categories\": [\"2012\",\"2013\",\"2014\"]"), std::string::npos) << script;
    EXPECT_NE(script.find("{\"seriesName\": \"深度\\\"学习\\u003c/script>\", \"values\": [4,9,19]}"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("\"caption\": \"科研热词逐年累计趋势分析图\""), std::string::npos);
}

} // namespace
