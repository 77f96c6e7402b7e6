// The fund workbooks end to end against the recording service: what is asked, in
// which order, and what an independent reader finds in the saved workbook and
// beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>

#include "AppFixture.h"
#include "FundWorkbookReader.h"
#include "RecordingFileDialogs.h"
#include "ReportFixture.h"
#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "report/BatchModal.h"
#include "report/FundChartPage.h"
#include "report/FundQuery.h"
#include "report/FundWorkbook.h"

using namespace norix;
using namespace norix::test;

namespace {

// The query FundQuery builds for the fixture's request: the fund name plus subject TP3 with its
// prefix wildcard.
const char* const kFundQuery = "(FUND_ANYNAME:\"国家自然科学基金\") AND (ZCID:TP3*)";

/// A hot-word list of `n` entries named after `label`, values falling from 100.
std::string HotWords(const std::string& label, int n) {
    // Keys are the label, 词 and the position, and values fall from 100. Entry 10 thus holds 91,
    // and 2013's tenth word is 2013词10.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeysTool>";
    for (int i = 1; i <= n; ++i)
        xml += "<Item><Key>" + label + "词" + std::to_string(i) + "</Key><Value>" + std::to_string(101 - i) +
               "</Value></Item>";
    return xml + "</KeysTool>";
}

/// The reader's listing of a workbook, which must have been readable.
std::set<std::string> Listing(const std::string& path) {
    // A dump that does not start with the sheet list is the reader's error output. The failure is
    // recorded and the test goes on with whatever lines there are.
    const std::string dump = DumpWorkbook(path);
    EXPECT_EQ(dump.rfind("sheets ", 0), 0u) << dump;
    return DumpLines(dump);
}

class FundWorkbookTest : public ReportFixture {
protected:
    // Html holds the page and script a trend run copies beside the workbook. Every request to the
    // endpoint goes to answer. The request asks for fund hot words on subject TP3 over 2012 to
    // 2014, ten entries per list.
    FundWorkbookTest() {
        std::filesystem::create_directories(dir.file("Html"));
        std::filesystem::create_directories(dir.file("out"));
        dir.write("Html/data.html", "<html>page</html>");
        dir.write("Html/chart.min.js", "/* chart */");
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) { return answer(r); });
        request.ReportType = rkFund;
        request.JjName = "国家自然科学基金";
        request.XkName = "TP3";
        request.BeginYear = 2012;
        request.EndYear = 2014;
        request.ItemCount = 10;
    }

    // KeysTool requests are told apart by the year range in their query: a single year is labelled
    // with that year, and the span is labelled 累计. The scripted empty year gets a whitespace body
    // and the closed year a dropped connection; otherwise the list length follows the request's
    // Size field.
    TReply answer(const TRecordedRequest& r) {
        const TPairs fields = DecodeForm(r.body);
        const TScript now = scripted();
        if (r.query == "cmd=NewFundReportFactory") return TReply::Ok(now.trendAnswer);
        if (r.query == "cmd=FundSearchLog") return TReply::Ok("true");
        if (r.query != "cmd=KeysTool") return TReply::Status(404);
        std::smatch m;
        const std::string query = Field(fields, "Query");
        std::regex_search(query, m, std::regex("YEAR:\\[(\\d+) TO (\\d+)\\]"));
        // Without a year range both groups are unmatched and compare equal, giving an empty label.
        const std::string label = m[1] == m[2] ? m[1].str() : "累计";
        if (label == now.closedYear) return TReply::CloseConnection();
        if (label == now.emptyYear) return TReply::Ok(" \r\n");
        return TReply::Ok(HotWords(label, std::stoi(Field(fields, "Size"))));
    }

    // Each call builds a new TFundWorkbook on the fixture's folder and services; the diagnostic
    // flag turns on the query notice.
    TFundWorkbook workbook(bool diagnostic = false) {
        return TFundWorkbook(dir.path(), diagnostic, data, users, notifier, InlineRunner());
    }
    std::string out(const std::string& name) const { return dir.file("out/" + name); }

    /// The value of the field `name` of every request for `command`.
    std::vector<std::string> sent(const std::string& command, const std::string& name) const {
        std::vector<std::string> values;
        // Values come in the order the service recorded the requests.
        for (const TRecordedRequest& r : requestsFor(command))
            values.push_back(Field(DecodeForm(r.body), name));
        return values;
    }

    TBatchModal request;
    /// What the service answers; its threads read it while tests change it between runs.
    struct TScript {
        std::string trendAnswer, closedYear, emptyYear;
    };
    // Returns a copy taken under the lock, so one reply works from a consistent script even while
    // the test thread changes it.
    TScript scripted() {
        std::lock_guard lock(m_scriptMutex);
        return m_script;
    }
    void setTrendAnswer(std::string answer) {
        std::lock_guard lock(m_scriptMutex);
        m_script.trendAnswer = std::move(answer);
    }
    // Both are compared with the label answer derives from the query, so they are written as
    // four-digit years.
    void setFailingYears(std::string empty, std::string closed) {
        std::lock_guard lock(m_scriptMutex);
        m_script.emptyYear = std::move(empty);
        m_script.closedYear = std::move(closed);
    }
    std::mutex m_scriptMutex;
    TScript m_script;
    TRecordingFileDialogs dialogs;
};

// Each year gets a block of three columns and a blank fourth: A–C for 2012, E–G for 2013, I–K for
// 2014. Row 6 holds the merged year header, row 7 the column titles and rows 8 to 17 the ten
// entries. The second sheet holds the span list under 2012-2014年, and rows above the blocks hold
// the request's fields.
TEST_F(FundWorkbookTest, HotWordWorkbookHasAYearBlockPerYearAndTheSpan) {
    const TFundOutcome outcome = workbook().write(request, out("a.xlsx"));
    ASSERT_EQ(outcome.workbook, out("a.xlsx")) << outcome.error;
    // A hot-word run makes no chart page.
    EXPECT_TRUE(outcome.chartPage.empty());
    EXPECT_EQ(std::filesystem::status(outcome.workbook).permissions(),
              std::filesystem::perms(0644)); // not the temporary file's private mode
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")), {}), 1)
        << "no temporary file is left behind";

    const std::set<std::string> lines = Listing(outcome.workbook);
    std::vector<std::string> expected = {
        "sheets 逐年分析|累计分析",
        "cell 逐年分析 A1 s 基金名称：",
        "cell 逐年分析 B1 s 国家自然科学基金",
        "cell 逐年分析 A2 s 主 题 词：",
        "cell 逐年分析 A3 s 机构名称：",
        "cell 逐年分析 A4 s 学    科：",
        "cell 逐年分析 B4 s TP3",
        "cell 逐年分析 A6 s 2012年",
        "cell 逐年分析 E6 s 2013年",
        "cell 逐年分析 I6 s 2014年",
        "cell 逐年分析 I7 s 序号",
        "cell 逐年分析 J7 s 科研热词",
        "cell 逐年分析 K7 s 推荐指数",
        "cell 逐年分析 A8 n 1",
        "cell 逐年分析 B8 s 2012词1",
        "cell 逐年分析 C8 n 100",
        "cell 逐年分析 E17 n 10",
        "cell 逐年分析 F17 s 2013词10",
        "cell 逐年分析 G17 n 91",
        "cell 逐年分析 J17 s 2014词10",
        "merged 逐年分析 A6:C6",
        "merged 逐年分析 E6:G6",
        "merged 逐年分析 I6:K6",
        "width 逐年分析 A 10",
        "width 逐年分析 B 22",
        "width 逐年分析 I 10",
        "width 逐年分析 J 22",
        "borders 逐年分析 A6:CA17 full",
        "cell 累计分析 A5 s 时    间：",
        "cell 累计分析 B5 s 2012-2014",
        "cell 累计分析 A6 s 2012-2014年",
        "cell 累计分析 B7 s 科研热词",
        "cell 累计分析 A17 n 10",
        "cell 累计分析 B17 s 累计词10",
        "cell 累计分析 C17 n 91",
        "borders 累计分析 A6:C17 full",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(lines.count(line)) << line;
    // Ten entries and no more; the empty fourth column of a block holds nothing.
    EXPECT_FALSE(lines.count("cell 逐年分析 A18 n 11"));
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("cell 逐年分析 D", 0), std::string::npos) << line;
    // Only the three year headers are merged, not the span sheet's header, and no chart is added.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("merged", 0) == 0; }),
              3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("chart", 0) == 0; }), 0);
}

// There are four KeysTool requests, one per year in ascending order and then the whole span,
// followed by a single log request: five in all.
TEST_F(FundWorkbookTest, HotWordRequestsOnePerYearThenTheSpanThenTheLog) {
    ASSERT_FALSE(workbook().write(request, out("a.xlsx")).workbook.empty());
    const std::string q = kFundQuery;
    EXPECT_EQ(sent("KeysTool", "Query"),
              (std::vector<std::string>{q + " AND YEAR:[2012 TO 2012]", q + " AND YEAR:[2013 TO 2013]",
                                        q + " AND YEAR:[2014 TO 2014]", q + " AND YEAR:[2012 TO 2014]"}));
    // Every list request ends with the same fields after the query: cluster name, Size taken from
    // ItemCount, and the index name.
    for (const TRecordedRequest& r : requestsFor("KeysTool"))
        EXPECT_EQ(r.body.substr(r.body.find("&ClusterName=")),
                  "&ClusterName=CKEY&Size=10&IndexName=ov%5Fmds%5Fchn%5Fqikan&");
    const std::vector<TRecordedRequest> all = service.requests();
    ASSERT_EQ(all.size(), 5u);
    ASSERT_EQ(all.back().query, "cmd=FundSearchLog");
    const TPairs log = DecodeForm(all.back().body);
    // The log form starts with UserId and then RegId.
    EXPECT_EQ(log[0].first, "UserId");
    EXPECT_EQ(log[1].first, "RegId");
    EXPECT_EQ(Field(log, "Query"), q + " AND YEAR:[2012 TO 2014]");
    const std::regex time("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(std::regex_match(Field(log, "StartTime"), time)) << Field(log, "StartTime");
    EXPECT_TRUE(std::regex_match(Field(log, "EndTime"), time)) << Field(log, "EndTime");
    // Both times use the fixed-width form, so comparing the strings compares the moments.
    EXPECT_LE(Field(log, "StartTime"), Field(log, "EndTime"));
    EXPECT_TRUE(notifier.boxes().empty());
}

// 2012's answer is blank and 2013's connection is closed. Both year headers stay merged, but
// 2012's header has no text and 2013's block has no first entry. The border box still covers the
// full grid, the log is still sent, and no error is shown.
TEST_F(FundWorkbookTest, AnEmptyOrFailedYearLeavesItsMergedHeaderAndTheRunGoesOn) {
    setFailingYears("2012", "2013");
    const TFundOutcome outcome = workbook().write(request, out("a.xlsx"));
    ASSERT_FALSE(outcome.workbook.empty()) << outcome.error;
    const std::set<std::string> lines = Listing(outcome.workbook);
    for (const char* line : {"merged 逐年分析 A6:C6", "merged 逐年分析 E6:G6", "cell 逐年分析 I6 s 2014年",
                             "cell 逐年分析 J8 s 2014词1", "borders 逐年分析 A6:CA17 full"})
        EXPECT_TRUE(lines.count(line)) << line;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("cell 逐年分析 A6", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("cell 逐年分析 F8", 0), std::string::npos) << line;
    }
    EXPECT_EQ(requestsFor("FundSearchLog").size(), 1u);
    EXPECT_TRUE(notifier.texts("error").empty());
}

// A trend run writes one sheet with the years across row 1 from column C. Each word takes four
// rows merged in column A: index, cumulative index, annual rate and cumulative rate, the rates as
// two-decimal text. The line chart uses each word's name cell as series name, row 1's years as
// categories and the cumulative row as values.
TEST_F(FundWorkbookTest, TrendWorkbookShowsTheDerivedRowsAndAChart) {
    request.TrendAnalysis = true;
    request.TrendWords = "深度学习，零起";
    setTrendAnswer(
        "<?xml version=\"1.0\"?><NewFundReport><Word><Key>深度学习</Key><Y>4</Y><Y>5</Y><Y>10</Y></Word>"
        "<Word><Key>零起</Key><Y>0</Y><Y>3</Y><Y>6</Y></Word></NewFundReport>");
    const TFundOutcome outcome = workbook().write(request, out("t.xlsx"));
    ASSERT_EQ(outcome.workbook, out("t.xlsx")) << outcome.error;

    const std::set<std::string> lines = Listing(outcome.workbook);
    const std::vector<std::string> expected = {
        "cell Sheet1 A1 s 科研热词",
        "cell Sheet1 B1 s 分析类型",
        "cell Sheet1 C1 n 2012",
        "cell Sheet1 E1 n 2014",
        "cell Sheet1 A2 s 深度学习",
        "merged Sheet1 A2:A5",
        "cell Sheet1 B2 s 推荐指数",
        "cell Sheet1 B3 s 累计指数",
        "cell Sheet1 B4 s 年度增长率",
        "cell Sheet1 B5 s 累计增长率",
        "cell Sheet1 C2 n 4",
        "cell Sheet1 D2 n 5",
        "cell Sheet1 E2 n 10",
        "cell Sheet1 C3 n 4",
        "cell Sheet1 D3 n 9",
        "cell Sheet1 E3 n 19",
        "cell Sheet1 D4 s 25.00",
        "cell Sheet1 E4 s 100.00",
        "cell Sheet1 D5 s 125.00",
        "cell Sheet1 E5 s 111.11",
        "cell Sheet1 A6 s 零起",
        "merged Sheet1 A6:A9",
        "cell Sheet1 D7 n 3",
        "cell Sheet1 E8 s 100.00",
        "cell Sheet1 E9 s 200.00",
        "width Sheet1 B 10",
        "borders Sheet1 A1:E9 full",
        "chart line Sheet1!$A$2 Sheet1!$C$1:$E$1 Sheet1!$C$3:$E$3 Sheet1!$A$6 Sheet1!$C$1:$E$1 "
        "Sheet1!$C$7:$E$7",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(lines.count(line)) << line;
    // No rate for the first year, and none after an index or a cumulative index of 0.
    for (const char* cell : {"C4 ", "C5 ", "C8 ", "C9 ", "D8 ", "D9 "})
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind(std::string("cell Sheet1 ") + cell, 0), std::string::npos) << line;

    // The trend run asks once, with the plain query and no year clause. The years and the encoded
    // trend words travel as their own fields, and neither hot-word lists nor the log are
    // requested.
    EXPECT_EQ(sent("NewFundReportFactory", "Query"), std::vector<std::string>{kFundQuery});
    EXPECT_EQ(
        requestsFor("NewFundReportFactory")[0].body.substr(
            requestsFor("NewFundReportFactory")[0].body.find("&StartYear")),
        "&StartYear=2012&EndYear=2014&ThemeKeys=%E6%B7%B1%E5%BA%A6%E5%AD%A6%E4%B9%A0%EF%BC%8C%E9%9B%B6%E8%"
        "B5%B7&");
    EXPECT_TRUE(requestsFor("KeysTool").empty());
    EXPECT_TRUE(requestsFor("FundSearchLog").empty());
}

// The first run copies the page and script from Html and writes both data files, listing all four
// in chartFiles in that order. The answer's element names differ from the previous test's because
// words are read by position.
TEST_F(FundWorkbookTest, TrendRunWritesTheChartPageBesideTheWorkbook) {
    request.TrendAnalysis = true;
    request.TrendWords = "深度学习";
    setTrendAnswer("<R><W><K>深度学习</K><Y>4</Y><Y>5</Y><Y>10</Y></W></R>");
    const TFundOutcome outcome = workbook().write(request, out("t.xlsx"));
    ASSERT_TRUE(outcome.error.empty()) << outcome.error;
    EXPECT_EQ(outcome.chartFiles, (std::vector<std::string>{out("data.html"), out("chart.min.js"),
                                                            out("data.xml"), out("data.js")}));
    EXPECT_EQ(outcome.chartPage, out("data.html"));
    EXPECT_EQ(dir.read("out/data.html"), "<html>page</html>");
    EXPECT_EQ(dir.read("out/chart.min.js"), "/* chart */");
    const std::vector<TTrendWord> words{{"深度学习", {4, 5, 10}}};
    EXPECT_EQ(dir.read("out/data.xml"), ChartDataXml(words, 2012, 2014));
    EXPECT_NE(Gb18030ToUtf8(dir.read("out/data.xml"))
                  .find("<dataset seriesName='深度学习' >\r\n<set value='4' />\r\n<set value='9' />\r\n"
                        "<set value='19' />\r\n</dataset>\r\n"),
              std::string::npos);
    EXPECT_EQ(dir.read("out/data.js"), ChartDataScript(words, 2012, 2014));

    // A second run into the folder keeps the page the user edited and rewrites the data.
    dir.write("out/data.html", "edited");
    setTrendAnswer("<R><W><K>深度学习</K><Y>1</Y><Y>1</Y><Y>1</Y></W></R>");
    const TFundOutcome again = workbook().write(request, out("t2.xlsx"));
    ASSERT_TRUE(again.error.empty()) << again.error;
    // Only the data files are listed the second time; the page already in the folder is left as it
    // is.
    EXPECT_EQ(again.chartFiles, (std::vector<std::string>{out("data.xml"), out("data.js")}));
    EXPECT_EQ(dir.read("out/data.html"), "edited");
    EXPECT_EQ(dir.read("out/data.xml"), ChartDataXml({{"深度学习", {1, 1, 1}}}, 2012, 2014));
}

// A blank answer ends the run silently, and a bad index reports the conversion message as the only
// error. Either way, neither the workbook nor the chart data is written.
TEST_F(FundWorkbookTest, NothingIsWrittenForAnEmptyOrFaultyTrendAnswer) {
    request.TrendAnalysis = true;
    request.TrendWords = "深度学习";
    const struct {
        const char* answer;
        std::vector<std::string> errors;
    } cases[] = {
        {"  \r\n", {}},
        {"<R><W><K>深度学习</K><Y>4</Y><Y>x</Y><Y>1</Y></W></R>", {"'x' is not a valid integer value"}},
    };
    for (const auto& c : cases) {
        setTrendAnswer(c.answer);
        notifier.clear();
        const TFundOutcome outcome = workbook().write(request, out("t.xlsx"));
        EXPECT_TRUE(outcome.workbook.empty());
        EXPECT_FALSE(std::filesystem::exists(out("t.xlsx")));
        EXPECT_FALSE(std::filesystem::exists(out("data.xml")));
        EXPECT_EQ(notifier.texts("error"), c.errors);
        EXPECT_TRUE(notifier.texts("notice").empty());
    }
}

// The missing folder fails only at save time, after all four lists were fetched. The error names
// the path, and the log request is never sent.
TEST_F(FundWorkbookTest, AWorkbookThatCannotBeSavedIsReportedAndNotLogged) {
    const TFundOutcome outcome = workbook().write(request, dir.file("missing/a.xlsx"));
    EXPECT_TRUE(outcome.workbook.empty());
    ASSERT_EQ(notifier.texts("error").size(), 1u);
    EXPECT_NE(notifier.texts("error")[0].find(dir.file("missing/a.xlsx")), std::string::npos)
        << notifier.texts("error")[0];
    EXPECT_EQ(requestsFor("KeysTool").size(), 4u);
    EXPECT_TRUE(requestsFor("FundSearchLog").empty());
}

// In both modes an existing target stops the run with one notice before any request, and the file
// keeps its contents.
TEST_F(FundWorkbookTest, AnExistingFileIsRefusedBeforeAnythingIsAsked) {
    for (bool trend : {false, true}) {
        request.TrendAnalysis = trend;
        request.TrendWords = "深度学习";
        dir.write("out/a.xlsx", "mine");
        notifier.clear();
        const TFundOutcome outcome = workbook().write(request, out("a.xlsx"));
        EXPECT_TRUE(outcome.workbook.empty());
        EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{"文件已存在，请更换文件名称！"});
        EXPECT_EQ(dir.read("out/a.xlsx"), "mine");
        EXPECT_EQ(service.requestCount(), 0u);
    }
}

// The first dialog is cancelled, and no request is made. The second answer has no extension, so
// .xlsx is appended, and the procedure then opens the workbook and the chart page in that order.
// The save dialog starts from fund name, fixed suffix and date.
TEST_F(FundWorkbookTest, DesktopProcedureAsksForTheFileAndOpensWhatItWrote) {
    request.TrendAnalysis = true;
    request.TrendWords = "深度学习";
    setTrendAnswer("<R><W><K>深度学习</K><Y>4</Y><Y>5</Y><Y>10</Y></W></R>");
    dialogs.answer(std::nullopt);
    dialogs.answer(out("chosen"));
    TFundWorkbook book = workbook();
    book.MakeFundWorkbook(request, dialogs);
    EXPECT_EQ(service.requestCount(), 0u);
    book.MakeFundWorkbook(request, dialogs);
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].kind, "save");
    EXPECT_TRUE(std::regex_match(dialogs.asked()[0].start,
                                 std::regex("国家自然科学基金_基金报告_\\d{4}-\\d\\d-\\d\\d")))
        << dialogs.asked()[0].start;
    EXPECT_EQ(notifier.texts("open"), (std::vector<std::string>{out("chosen.xlsx"), out("data.html")}));
}

// In diagnostic mode the query is the run's only notice: with the span clause for hot words, bare
// for a trend run.
TEST_F(FundWorkbookTest, DiagnosticModeShowsTheQueryFirst) {
    ASSERT_FALSE(workbook(true).write(request, out("a.xlsx")).workbook.empty());
    EXPECT_EQ(notifier.texts("notice"),
              std::vector<std::string>{std::string(kFundQuery) + " AND YEAR:[2012 TO 2014]"});
    request.TrendAnalysis = true;
    request.TrendWords = "深度学习";
    notifier.clear();
    workbook(true).write(request, out("b.xlsx"));
    EXPECT_EQ(notifier.texts("notice"), std::vector<std::string>{kFundQuery});
}

// An empty string means the form is accepted, and equal begin and end years pass. A missing fund,
// blank trend words with trend analysis on, and an end before the beginning each get their own
// message.
TEST(FundRequestTest, TheFormsRefusals) {
    TBatchModal ok;
    ok.JjName = "基金";
    ok.BeginYear = ok.EndYear = 2013;
    EXPECT_EQ(FundRequestProblem(ok), "");
    TBatchModal noFund = ok;
    noFund.JjName.clear();
    TBatchModal noWords = ok;
    noWords.TrendAnalysis = true;
    noWords.TrendWords = "  ";
    TBatchModal backwards = ok;
    backwards.BeginYear = 2014;
    backwards.EndYear = 2012;
    EXPECT_EQ(FundRequestProblem(noFund), "基金不能为空！");
    EXPECT_EQ(FundRequestProblem(noWords), "趋势分析内容不能为空！");
    EXPECT_EQ(FundRequestProblem(backwards), "结束时间必须大于开始时间！");
}

// Through the shared app context, one year with two entries makes three requests: the year list,
// the span list and the log. List keys are 词 twice plus the position, so the second entry reads
// 词词2 in B9.
TEST(FundDesktopEntryTest, RunsWithTheSharedContextsServices) {
    TAppFixture app;
    std::filesystem::create_directories(app.dir.file("out"));
    app.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=KeysTool" ? HotWords("词", 2) : "true");
    });
    app.dialogs.answer(app.dir.file("out/hot.xlsx"));
    TBatchModal request;
    request.JjName = "基金";
    request.BeginYear = request.EndYear = 2013;
    request.ItemCount = 2;
    MakeFundWorkbook(*app.ctx, request);
    EXPECT_EQ(app.notifier.texts("open"), std::vector<std::string>{app.dir.file("out/hot.xlsx")});
    EXPECT_EQ(Listing(app.dir.file("out/hot.xlsx")).count("cell 逐年分析 B9 s 词词2"), 1u);
    EXPECT_EQ(app.bodies("NorixDataInterface.ashx").size(), 3u);
}

} // namespace
