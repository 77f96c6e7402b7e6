// norix-cli fund against the real norix-server over a small demo store: both
// workbooks as an independent reader sees them, the chart page beside the trend
// workbook, and the refusals a script gets.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "../report/FundWorkbookReader.h"
#include "CliRunner.h"
#include "DemoServer.h"
#include "TempDir.h"
#include "base/Settings.h"

using namespace norix::test;

namespace {

namespace fs = std::filesystem;

// Runs the fund command of norix-cli against a norix-server shared by the suite, then reads the
// workbooks it writes through DumpWorkbook, whose text listing the Cell helper searches. Each test
// gets a temporary app folder holding system.ini with the server address, a copy of the Html chart
// files from beside the CLI, and an empty out folder for results. One test makes a hot-word
// workbook. Another takes a hot word and its 2019 index from that workbook, asks for a trend
// workbook and compares. A third checks that refusals print only to stderr and leave the out
// folder as it was.
class FundCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        norix::test::TDemoServer::TOptions options;
        options.bindIp = true;
        s_server = new norix::test::TDemoServer(NORIX_SERVER_PATH, options);
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(s_server->base().empty()) << "norix-server did not start";
        norix::TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", s_server->base());
        // The shipped chart page files, as the build put them beside norix-cli.
        fs::copy(fs::path(NORIX_CLI_PATH).parent_path() / "Html", app.file("Html"));
        fs::create_directories(app.file("out"));
    }

    TCliRun fund(std::vector<std::string> args) {
        // Every call is a fund command; no stdin, terminal or user is given.
        args.insert(args.begin(), "fund");
        return RunCli(NORIX_CLI_PATH, app.path(), args);
    }
    std::string out(const std::string& name) const { return app.file("out/" + name); }

    /// Value of `cell` on `sheet` in a listing ("s 深度学习", "n 12"), empty when the cell is empty.
    static std::string Cell(const std::string& listing, const std::string& sheet, const std::string& cell) {
        std::smatch m;
        // Sheet and cell go into the pattern unescaped, so they must hold no regex metacharacters;
        // the leading (^|\n) makes the match start at a listing line.
        const std::regex line("(^|\n)cell " + sheet + " " + cell + " ([sn] [^\n]*)");
        // The match keeps the type letter and a space, so callers compare against "s ..." or "n
        // ...".
        return std::regex_search(listing, m, line) ? m[2].str() : "";
    }

    static norix::test::TDemoServer* s_server;
    TTempDir app;
};

norix::test::TDemoServer* FundCliTest::s_server = nullptr;

TEST_F(FundCliTest, HotWordWorkbookFromTheService) {
    const TCliRun r = fund({"--fund", "国家自然科学基金", "--from", "2018", "--to", "2020", "--items", "10",
                            "--out", out("hot.xlsx")});
    ASSERT_EQ(r.exit, 0) << r.err;
    // On success stdout is only the workbook path and a newline.
    EXPECT_EQ(r.out, out("hot.xlsx") + "\n");
    const std::string listing = DumpWorkbook(out("hot.xlsx"));
    // rfind at position 0 equals 0 only when the listing starts with this sheets line, so the
    // sheet order is checked too.
    ASSERT_EQ(listing.rfind("sheets 逐年分析|累计分析\n", 0), 0u) << listing;
    EXPECT_EQ(Cell(listing, "逐年分析", "B1"), "s 国家自然科学基金");
    EXPECT_EQ(Cell(listing, "逐年分析", "E6"), "s 2019年");
    EXPECT_EQ(Cell(listing, "累计分析", "A6"), "s 2018-2020年");
    EXPECT_EQ(Cell(listing, "累计分析", "B5"), "s 2018-2020");
    // The demo store's fund has hot words every year; ranks count from 1.
    for (const char* cell : {"A8", "E8", "I8"}) {
        EXPECT_EQ(Cell(listing, "逐年分析", cell), "n 1") << cell;
    }
    EXPECT_EQ(Cell(listing, "累计分析", "A8"), "n 1");
    EXPECT_NE(Cell(listing, "累计分析", "B8"), "");
    EXPECT_NE(listing.find("borders 逐年分析 A6:CA17 full"), std::string::npos);
    EXPECT_NE(listing.find("borders 累计分析 A6:C17 full"), std::string::npos);
}

TEST_F(FundCliTest, TrendOfAHotWordMatchesItsYearlyIndex) {
    const TCliRun hot = fund({"--fund", "国家自然科学基金", "--from", "2019", "--to", "2019", "--items", "10",
                              "--out", out("hot.xlsx")});
    ASSERT_EQ(hot.exit, 0) << hot.err;
    const std::string hotListing = DumpWorkbook(out("hot.xlsx"));
    // substr(2) drops the "s " prefix to get the bare word for --trend.
    const std::string word = Cell(hotListing, "逐年分析", "B8").substr(2);
    // The index keeps its "n " prefix, so it compares directly with a cell from the trend listing.
    const std::string index = Cell(hotListing, "逐年分析", "C8");
    ASSERT_FALSE(word.empty()) << hotListing;
    ASSERT_EQ(index.rfind("n ", 0), 0u) << hotListing;

    const TCliRun r = fund({"--fund", "国家自然科学基金", "--from", "2018", "--to", "2020", "--trend", word,
                            "--out", out("trend.xlsx")});
    ASSERT_EQ(r.exit, 0) << r.err;
    // A trend run prints five paths in this fixed order: the workbook, then the four chart page
    // files.
    EXPECT_EQ(r.out, out("trend.xlsx") + "\n" + out("data.html") + "\n" + out("chart.min.js") + "\n" +
                         out("data.xml") + "\n" + out("data.js") + "\n");
    const std::string listing = DumpWorkbook(out("trend.xlsx"));
    EXPECT_EQ(Cell(listing, "Sheet1", "A2"), "s " + word) << listing;
    // Years 2018, 2019 and 2020 fill columns C, D and E, so 2019 lands in D.
    EXPECT_EQ(Cell(listing, "Sheet1", "D2"), index) << "the 2019 index is the hot word's value";
    EXPECT_NE(listing.find("merged Sheet1 A2:A5"), std::string::npos);
    EXPECT_NE(listing.find("borders Sheet1 A1:E5 full"), std::string::npos);
    EXPECT_NE(listing.find("chart line Sheet1!$A$2 Sheet1!$C$1:$E$1 Sheet1!$C$3:$E$3"), std::string::npos);
    const std::string xml = app.read("out/data.xml");
    // The chart data file uses CRLF line ends.
    EXPECT_NE(xml.find("\r\n  <category label='2019' />\r\n"), std::string::npos);
    EXPECT_EQ(app.read("out/chart.min.js"), app.read("Html/chart.min.js"));
}

TEST_F(FundCliTest, RefusalsComeBeforeAnythingIsWritten) {
    // A file already in place, to check its content survives the refusal.
    app.write("out/taken.xlsx", "mine");
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{"--from", "2018", "--to", "2020", "--out", out("a.xlsx")}, 2, "基金不能为空！"},
        {{"--fund", "基金", "--trend", " ", "--from", "2018", "--to", "2020", "--out", out("a.xlsx")},
         2,
         "趋势分析内容不能为空！"},
        {{"--fund", "基金", "--from", "2014", "--to", "2012", "--out", out("a.xlsx")},
         2,
         "结束时间必须大于开始时间！"},
        {{"--fund", "基金", "--from", "2018", "--to", "2020", "--out", out("taken.xlsx")},
         1,
         "文件已存在，请更换文件名称！"},
        {{"--fund", "基金", "--from", "2018", "--to", "2020", "--out", app.file("none/a.xlsx")},
         1,
         "no such folder"},
    };
    for (const auto& c : cases) {
        const TCliRun r = fund(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The taken file still holds its own content.
    EXPECT_EQ(app.read("out/taken.xlsx"), "mine");
    // The first entry of the out folder is still taken.xlsx.
    EXPECT_EQ(fs::directory_iterator(app.file("out"))->path().filename(), "taken.xlsx");
}

} // namespace
