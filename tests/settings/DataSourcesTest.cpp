/*
 * Tests the data-source list. DataSourceDate turns a date with slashes or dashes into zero-padded
 * YYYY-MM-DD, or empty when it is invalid. ReadDataSources parses the XML answer into numbered
 * rows and stops with an error at the first bad date. LoadDataSources sends the request through
 * the fixture's context, repeats it once on failure and reports errors through the notifier.
 * Record and Answer build the service's XML by hand, so each field can be varied.
 */
#include "settings/DataSources.h"

#include "DialogsFixture.h"

namespace norix::test {
namespace {

// Builds one Record element whose four children carry, in this order, the name, total, updated
// count and date.
std::string Record(const std::string& name, const std::string& total, const std::string& updated,
                   const std::string& date) {
    return "<Record><资源库名称>" + name + "</资源库名称><当期数量>" + total + "</当期数量><更新数量>" +
           updated + "</更新数量><更新日期>" + date + "</更新日期></Record>";
}

std::string Answer(const std::string& records) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Records>" + records + "</Records>";
}

TEST(DataSourceDateTest, DatesWithSlashesOrDashesShowAsYearMonthDay) {
    // Surrounding blanks and a valid time part are accepted, and 2000 is a leap year but 1900 is
    // not. An out-of-range month, day, hour or minute gives empty, as do an hour without minutes,
    // trailing text, a missing day and other separators.
    const std::pair<const char*, const char*> cases[] = {
        {"2014/5/31", "2014-05-31"},
        {"2014-05-31", "2014-05-31"},
        {" 2014/5/31 ", "2014-05-31"},
        {"2014/5/31 8:05:09", "2014-05-31"},
        {"2014/12/1 23:59", "2014-12-01"},
        {"2016/2/29", "2016-02-29"},
        {"2000/2/29", "2000-02-29"},
        {"1900/2/29", ""},
        {"2014/2/29", ""},
        {"2014/4/31", ""},
        {"2014/13/1", ""},
        {"2014/0/1", ""},
        {"2014/5/0", ""},
        {"2014/5/31 24:00", ""},
        {"2014/5/31 12:60", ""},
        {"2014/5/31 12", ""},
        {"2014/5/31x", ""},
        {"2014/5", ""},
        {"31.5.2014", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(DataSourceDate(text), shown) << text;
}

TEST(ReadDataSourcesTest, EveryRecordBecomesANumberedRow) {
    // Text before the XML declaration is skipped and records nested in other elements still count.
    // Names are trimmed, missing counts stay empty, and rows are numbered from 1 in document
    // order.
    const std::string answer =
        "junk before the document " +
        Answer(Record("中文期刊", "1200", "35", "2014/5/31") + "<Group>" +
               Record(" 外文期刊 ", "80", "0", "2020/12/01 10:00:00") + "</Group>" +
               "<Record><资源库名称>专利</资源库名称><更新日期>2021-1-2</更新日期></Record>");
    const TDataSourceList list = ReadDataSources(answer);
    EXPECT_EQ(list.error, "");
    ASSERT_EQ(list.rows.size(), 3u);
    const TDataSourceRow expected[] = {{"1", "中文期刊", "1200", "35", "2014-05-31"},
                                       {"2", "外文期刊", "80", "0", "2020-12-01"},
                                       {"3", "专利", "", "", "2021-01-02"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.rows[i].number, expected[i].number);
        EXPECT_EQ(list.rows[i].name, expected[i].name);
        EXPECT_EQ(list.rows[i].total, expected[i].total);
        EXPECT_EQ(list.rows[i].updated, expected[i].updated);
        EXPECT_EQ(list.rows[i].date, expected[i].date);
    }
}

TEST(ReadDataSourcesTest, AnswersWithoutADocumentGiveNoRows) {
    // No rows and no error come back without an XML declaration, for an unclosed document, or for
    // a broken document or a bare prefix.
    const std::string cases[] = {
        "",
        "<Records>" + Record("a", "1", "1", "2014/5/31") + "</Records>",
        "<?xml version=\"1.0\"?><Records>" + Record("a", "1", "1", "2014/5/31"),
        "<?xml version=\"1.0\"?><Records><Record></Records>",
        "<?",
        "Fehler: <?xml",
    };
    for (const std::string& answer : cases) {
        const TDataSourceList list = ReadDataSources(answer);
        EXPECT_TRUE(list.rows.empty()) << answer;
        EXPECT_EQ(list.error, "") << answer;
    }
}

TEST(ReadDataSourcesTest, ABadDateEndsTheListAtItsRow) {
    // The reader reports a bad date, unlike DataSourceDate: the error quotes it in dashed form,
    // e.g. 2014/13/1 as '2014-13-1', and rows after it, like c, are dropped.
    const std::pair<const char*, const char*> bad[] = {
        {"2014/13/1", "'2014-13-1' is not a valid date and time"},
        {"", "'' is not a valid date and time"},
        {"soon", "'soon' is not a valid date and time"},
    };
    for (const auto& [date, error] : bad) {
        SCOPED_TRACE(date);
        const TDataSourceList list =
            ReadDataSources(Answer(Record("a", "1", "1", "2014/5/31") + Record("b", "2", "2", date) +
                                   Record("c", "3", "3", "2014/6/1")));
        ASSERT_EQ(list.rows.size(), 1u);
        EXPECT_EQ(list.rows[0].name, "a");
        EXPECT_EQ(list.error, error);
    }
}

class LoadDataSourcesTest : public DialogsFixture {};

TEST_F(LoadDataSourcesTest, AsksTheUserFactoryWithTheSingleFieldAndRepeatsOnce) {
    // The first reply drops the connection, so the second, identical request gets the answer and
    // no message is shown.
    service.sequence(
        {TReply::CloseConnection(), TReply::Ok(Answer(Record("中文期刊", "9", "1", "2014/5/31")))});
    const auto rows = LoadDataSources(*ctx);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, "2014-05-31");
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const TRecordedRequest& r : sent) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/mds/UserFactory.ashx");
        // The body is exactly type=udinfo, without the trailing & that the other forms carry.
        EXPECT_EQ(r.body, "type=udinfo");
        EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded");
    }
    EXPECT_TRUE(notifier.boxes().empty());
}

TEST_F(LoadDataSourcesTest, AFailedRequestIsReportedAndLeavesTheListEmpty) {
    service.always(TReply::CloseConnection());
    EXPECT_TRUE(LoadDataSources(*ctx).empty());
    // A request that fails both times gives up after one repeat and shows exactly one non-empty
    // error.
    EXPECT_EQ(service.requestCount(), 2u) << "one POST and one repeat";
    const auto errors = notifier.texts("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
}

TEST_F(LoadDataSourcesTest, ABadDateIsReportedAndTheRowsBeforeItStay) {
    service.always(
        TReply::Ok(Answer(Record("a", "1", "1", "2014/5/31") + Record("b", "2", "2", "2014/2/30"))));
    const auto rows = LoadDataSources(*ctx);
    ASSERT_EQ(rows.size(), 1u);
    // 2014/2/30 does not exist, so the row before it stays and the error quotes the date in dashed
    // form.
    EXPECT_EQ(notifier.texts("error"), std::vector<std::string>{"'2014-2-30' is not a valid date and time"});
}

} // namespace
} // namespace norix::test
