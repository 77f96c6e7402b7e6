// norix-cli push and navigate: what they send and print, against the recording
// service for the exact request and against a real norix-server over a small
// demo store for answers the service makes itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "DemoServer.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "service/RequestLayer.h"

namespace norix::test {

namespace {

namespace fs = std::filesystem;

// Checks what push and navigate send and print. One test uses a recording TTestService to see the
// exact KeyWordPush request body and how the CLI reads its reply. The others use a norix-server
// started once for the suite from the binary folder, with the Resources folder copied into each
// test's app folder. Lines splits output with getline, so a trailing newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

/// The folder holding the binaries and the resources the build copies beside them.
fs::path BinaryFolder() {
    return fs::path(NORIX_CLI_PATH).parent_path();
}

class PushNavCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TDemoServer::TOptions options;
        options.bindIp = true;
        // The server binary is expected beside norix-cli.
        server = new TDemoServer((BinaryFolder() / "norix-server").string(), options);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(server->base().empty()) << "norix-server did not start";
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", server->base());
        // navigate --kind 4 reads its tree from a file in this copied folder.
        fs::copy(BinaryFolder() / "Resources", app.file("Resources"), fs::copy_options::recursive);
    }
    TCliRun cli(const std::vector<std::string>& args) { return RunCli(NORIX_CLI_PATH, app.path(), args); }

    static TDemoServer* server;
    TTempDir app;
};

TDemoServer* PushNavCliTest::server = nullptr;

// --recent covers the current local year and the two before it, so the expected query is built
// from the clock as well.
int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

} // namespace

// Runs without the fixture: its own recording service and app folder, with scripted replies.
TEST(PushNavCliWire, PushSendsTheQueryAndPrintsTheWords) {
    TTestService service;
    TTempDir app;
    TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", service.baseUrl());
    service.on("UserFactory.ashx", [](const TRecordedRequest& r) {
        // The sign-in succeeds only for a body starting with type=snew; any other UserFactory
        // request gets an empty reply.
        return TReply::Ok(r.body.starts_with("type=snew") ? "<r><Result>1</Result><uid>3</uid></r>" : "");
    });
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) {
        // The reply starts with a stray "?" before the XML declaration and wraps one key in CDATA;
        // both words must still print.
        return TReply::Ok("?<?xml version=\"1.0\"?><R><W><Key>人工智能</Key><Value>98.5</Value></W>"
                          "<W><Key><![CDATA[机器学习]]></Key><Value>87</Value></W></R>");
    });
    const std::string query = "(((TITLE:\"数据挖掘\")) AND FUNDSUPPORT:1) AND YEAR:[" +
                              std::to_string(CurrentYear() - 2) + " TO " + std::to_string(CurrentYear()) +
                              "]";
    const TCliRun r = RunCli(NORIX_CLI_PATH, app.path(),
                             {"push", "数据挖掘", "--fields", "TITLE", "--fund", "--recent", "--user", "u"},
                             {"pw\n", {}, false});
    // --user without a password source is a usage error; with one it signs in.
    EXPECT_EQ(r.exit, 2) << r.err;
    const TCliRun ok = RunCli(
        NORIX_CLI_PATH, app.path(),
        {"push", "数据挖掘", "--fields", "TITLE", "--fund", "--recent", "--user", "u", "--password-stdin"},
        {"pw\n", {}, false});
    ASSERT_EQ(ok.exit, 0) << ok.err;
    // stdout is the query line, then each word and its value split by a tab; 87 prints as 87, not
    // 87.0.
    EXPECT_EQ(ok.out, "query=" + query + "\n人工智能\t98.5\n机器学习\t87\n");
    std::vector<TRecordedRequest> pushes;
    for (const TRecordedRequest& req : service.requests())
        if (req.query == "cmd=KeyWordPush") pushes.push_back(req);
    ASSERT_EQ(pushes.size(), 1u);
    // Exactly one KeyWordPush request goes out, and its form body holds only size 1000 and the
    // query.
    EXPECT_EQ(pushes[0].body, BuildFormBody({{"size", "1000"}, {"query", query}}));

    // A dropped connection gives exit 1 and the method's error message on stderr.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) { return TReply::CloseConnection(); });
    const TCliRun failed = RunCli(NORIX_CLI_PATH, app.path(),
                                  {"push", "x", "--user", "u", "--password-stdin"}, {"pw\n", {}, false});
    EXPECT_EQ(failed.exit, 1);
    EXPECT_NE(failed.err.find("KeyWordPush方法出错！"), std::string::npos) << failed.err;
}

TEST_F(PushNavCliTest, PushListsHotWordsWithTheirIndexes) {
    const TCliRun r = cli({"push", "数据挖掘", "--fields", "TITLE,KEYWORD", "--core", "3,1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0],
              "query=((TITLE:\"数据挖掘\" OR KEYWORD:\"数据挖掘\")) AND (CORE:\"1\" OR CORE:\"3\")");
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t tab = lines[i].find('\t');
        ASSERT_NE(tab, std::string::npos) << lines[i];
        EXPECT_GT(tab, 0u) << lines[i];
        // Every word line has a non-empty word before the tab and a positive index after it.
        EXPECT_GT(std::stod(lines[i].substr(tab + 1)), 0) << lines[i];
    }
}

TEST_F(PushNavCliTest, NavigateListsNamesOfEachKnowledgeBase) {
    struct Case {
        int kind;
        std::string text;
    };
    for (const Case& c : {Case{0, "大学"}, Case{1, "王"}, Case{2, "数据"}, Case{3, "基金"}}) {
        const TCliRun r = cli({"navigate", "--kind", std::to_string(c.kind), c.text});
        ASSERT_EQ(r.exit, 0) << r.err;
        const std::vector<std::string> names = Lines(r.out);
        ASSERT_FALSE(names.empty()) << c.kind;
        size_t matching = 0;
        for (const std::string& name : names)
            matching += name.find(c.text) != std::string::npos ? 1 : 0;
        // Organizations also match by a former name that the listed name may not contain.
        if (c.kind == 0)
            EXPECT_GE(matching, 1u) << r.out;
        else
            EXPECT_EQ(matching, names.size()) << c.kind << r.out;
    }
    // Opened on a field holding a name, the dialog leaves that name out.
    const TCliRun all = cli({"navigate", "--kind", "0", "大学"});
    // The first name of an unfiltered search becomes the text of the second search.
    const std::string first = Lines(all.out).at(0);
    const TCliRun named = cli({"navigate", "--kind", "0", first});
    ASSERT_EQ(named.exit, 0) << named.err;
    for (const std::string& name : Lines(named.out))
        EXPECT_NE(name, first);

    const TCliRun none = cli({"navigate", "--kind", "3", "无此基金名称"});
    // No match is not an error: exit 0, nothing on stdout, the message on stderr.
    EXPECT_EQ(none.exit, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("没有导航到相关基金名称！"), std::string::npos) << none.err;
    // A blank text, or a kind outside 0 to 4, is a usage error.
    EXPECT_EQ(cli({"navigate", "--kind", "1", " "}).exit, 2);
    EXPECT_EQ(cli({"navigate", "--kind", "5", "x"}).exit, 2);
}

TEST_F(PushNavCliTest, NavigateKindFourPrintsTheShippedTree) {
    const TCliRun r = cli({"navigate", "--kind", "4"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GT(lines.size(), 22u);
    EXPECT_EQ(lines[0], "A=马克思主义、列宁主义、毛泽东思想、邓小平理论");
    EXPECT_EQ(lines[1], "  A1=马克思、恩格斯著作");
    size_t tops = 0;
    std::string top;
    for (const std::string& line : lines) {
        ASSERT_NE(line.find('='), std::string::npos) << line;
        // Unindented lines are top nodes; each indented line's code must start with the current
        // top's code.
        if (!line.starts_with("  ")) {
            ++tops;
            top = line.substr(0, line.find('='));
        } else {
            EXPECT_TRUE(line.substr(2).starts_with(top)) << line;
        }
    }
    EXPECT_EQ(tops, 22u);

    fs::remove(app.file("Resources/CategoryResource.xml"));
    const TCliRun missing = cli({"navigate", "--kind", "4"});
    // Without the resource file, kind 4 exits 1 and prints nothing.
    EXPECT_EQ(missing.exit, 1);
    EXPECT_EQ(missing.out, "");
}

} // namespace norix::test
