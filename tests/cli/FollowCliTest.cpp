// norix-cli follows and recommend against the real norix-server over a small demo store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliRunner.h"
#include "DemoServer.h"
#include "TempDir.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "service/RequestLayer.h"

using norix::test::RunCli;
using norix::test::TCliInput;
using norix::test::TCliRun;
using norix::test::TTempDir;

namespace {

// Checks the follows and recommend commands of norix-cli against one norix-server started for the
// whole suite over a 600-record demo store. Each test gets its own temporary app folder whose
// system.ini points the CLI at that server. The cli helper then runs the binary with the demo user
// and a password from the environment, and list turns `follows list` output into tab-split rows.
// Opening a follow with `follows url` and removing it change what the CLI writes to system.ini, so
// tests read that file back through settings().
class FollowCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        norix::test::TDemoServer::TOptions options;
        options.records = 600;
        // One server serves every test, so follows added in one test live only in that test's app
        // folder and not on the server side.
        s_server = new norix::test::TDemoServer(NORIX_SERVER_PATH, options);
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    static std::string Base() { return s_server->base(); }

    void SetUp() override {
        // A server that failed to start stops each test here, before any CLI run.
        ASSERT_EQ(s_server->error(), "");
        // Without this entry the CLI has no address for the service.
        settings().write("ConnectionURL", "interfaceURLStr", Base());
    }

    // A fresh TSettings each call, so reads see what the CLI process last wrote to disk.
    norix::TSettings settings() const { return norix::TSettings(app.file("system.ini")); }
    /// Runs with `stdinText` typed on a terminal when there is any, else with no terminal.
    TCliRun cli(std::vector<std::string> args, const std::string& stdinText = "") {
        TCliInput input;
        input.stdinText = stdinText;
        // An empty stdinText means no terminal at all, which is how the tests reach the
        // "confirming needs a terminal" refusal.
        input.terminal = !stdinText.empty();
        input.environment = {"NORIX_PASSWORD=geheim"};
        // The user goes last, after the command's own options; the password comes from
        // NORIX_PASSWORD.
        args.insert(args.end(), {"--user", "demo"});
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    }
    /// `follows list` as rows of fields.
    std::vector<std::vector<std::string>> list() {
        const TCliRun r = cli({"follows", "list"});
        // EXPECT rather than ASSERT, so a failed run still returns whatever rows it printed.
        EXPECT_EQ(r.exit, 0) << r.err;
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : norix::Split(r.out, "\n"))
            if (!line.empty()) rows.push_back(norix::Split(line, "\t"));
        return rows;
    }

    TTempDir app;
    // Created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline norix::test::TDemoServer* s_server = nullptr;
};

TEST_F(FollowCliTest, AddListOpenAndRemove) {
    EXPECT_TRUE(list().empty());
    // Without --yes the confirmation is asked on the terminal (whose output mixes both streams).
    TCliRun refused = cli({"follows", "add", "--tab", "2", "--topic", "石墨烯"}, "n\n");
    // Answering "n" exits 1, and the next list shows nothing was added.
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.out.find("确定添加以下关注内容吗?"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("关注：石墨烯"), std::string::npos) << refused.out;
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(cli({"follows", "add", "--tab", "2", "--topic", "石墨烯"}, "y\n").exit, 0);
    // With --yes no prompt is shown, so no terminal is needed.
    EXPECT_EQ(cli({"follows", "add", "--tab", "0", "--org", "北京大学", "--yes"}).exit, 0);

    auto rows = list();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 4u);
    // The first column is not the tab number: the tab 2 follow lists as 5 and the tab 0 follow as
    // 2.
    EXPECT_EQ(rows[0][0], "5");
    EXPECT_EQ(rows[0][1], "石墨烯");
    // Kept to compare with what opening the follow stores in system.ini.
    const std::string count = rows[0][2];
    EXPECT_GT(norix::ToIntDef(count, 0), 0);
    // The fourth column holds the caption in double quotes.
    EXPECT_EQ(rows[0][3], "\"石墨烯\"");
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][1], "北京大学");

    const TCliRun url = cli({"follows", "url", "石墨烯"});
    EXPECT_EQ(url.exit, 0) << url.err;
    // The keyword is prefixed with "5_" and type=5, the same value as the first list column for
    // this follow.
    EXPECT_TRUE(url.out.ends_with("?keyword=5_%e7%9f%b3%e5%a2%a8%e7%83%af&uid=1&type=5&ExpandStr=\n"))
        << url.out;
    EXPECT_TRUE(url.out.starts_with("http://127.0.0.1:" + std::to_string(s_server->port()) + "/")) << url.out;
    // Opening stores the count in the Attention section under the caption, which is why the next
    // list prints 0 in that column.
    EXPECT_EQ(settings().read("Attention", "石墨烯"), count);
    rows = list();
    EXPECT_EQ(rows[0][2], "0"); // seen

    // One unknown name makes the whole remove exit 1, and the known one stays listed too.
    EXPECT_EQ(cli({"follows", "remove", "石墨烯", "没有"}, "y\n").exit, 1);
    EXPECT_EQ(list().size(), 2u);
    // Without a terminal nobody can answer: say so instead of taking silence for "no".
    const TCliRun silent = cli({"follows", "remove", "石墨烯"});
    EXPECT_EQ(silent.exit, 2);
    EXPECT_EQ(silent.out, "");
    EXPECT_NE(silent.err.find("norix-cli: confirming needs a terminal, or --yes"), std::string::npos)
        << silent.err;
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(cli({"follows", "remove", "石墨烯"}, "y\n").exit, 0);
    rows = list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "北京大学");
    // Removing a follow also clears its Attention entry.
    EXPECT_EQ(settings().read("Attention", "石墨烯"), "");
    EXPECT_EQ(cli({"follows", "remove", "北京大学", "--yes"}).exit, 0);
    EXPECT_TRUE(list().empty());
}

TEST_F(FollowCliTest, AddNeedsTheTabsSubject) {
    // The form's own message for each tab, as the add button gives it.
    const std::pair<std::vector<std::string>, const char*> empty[] = {
        {{"--tab", "0", "--topic", "x"}, "请输入机构名称！"},
        {{"--tab", "1", "--org", "x"}, "请输入人物名称！"},
        {{"--tab", "2", "--topic", " "}, "请输入主题名称！"},
        {{"--tab", "3", "--topic", "x"}, "请输入基金名称！"},
        {{"--tab", "4"}, "请输入学科名称！"},
        {{"--tab", "5", "--org", "  "}, "请输入组可查询内容！"},
    };
    // Each case passes the wrong tab's field, a blank value or none, and expects exit 2 with
    // stderr exactly "norix-cli: " plus the tab's message.
    for (const auto& [options, message] : empty) {
        std::vector<std::string> args{"follows", "add", "--yes"};
        args.insert(args.end(), options.begin(), options.end());
        const TCliRun r = cli(args);
        EXPECT_EQ(r.exit, 2) << message;
        EXPECT_EQ(r.err, std::string("norix-cli: ") + message + "\n");
    }
    // A valid add without --yes and without a terminal exits 2 and adds nothing.
    const TCliRun silent = cli({"follows", "add", "--tab", "2", "--topic", "石墨烯"});
    EXPECT_EQ(silent.exit, 2);
    EXPECT_EQ(silent.out, "");
    EXPECT_NE(silent.err.find("confirming needs a terminal, or --yes"), std::string::npos) << silent.err;
    EXPECT_TRUE(list().empty());

    EXPECT_EQ(cli({"follows", "add", "--tab", "3", "--topic", "x", "--yes"}).exit, 2);
    // A tab outside 0 to 5 is a usage error.
    EXPECT_EQ(cli({"follows", "add", "--tab", "9", "--topic", "x", "--yes"}).exit, 2);
    // A field that belongs to another tab is refused by name, not ignored.
    const TCliRun other = cli({"follows", "add", "--tab", "2", "--topic", "x", "--person", "y", "--yes"});
    EXPECT_EQ(other.exit, 2);
    EXPECT_NE(other.err.find("--person is not a field of tab 2"), std::string::npos) << other.err;
}

TEST_F(FollowCliTest, CaptionsPassAndPrintExactly) {
    // Brackets are no list syntax, and tabs or line breaks cannot split a listed line.
    const std::string captions[] = {"[Evil]", "[a,b]", "x\ty\nz\\w"};
    for (const std::string& caption : captions)
        ASSERT_EQ(cli({"follows", "add", "--tab", "2", "--topic", caption, "--yes"}).exit, 0) << caption;
    const auto rows = list();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "[Evil]");
    EXPECT_EQ(rows[1][1], "[a,b]");
    // Tab, newline and backslash print as \t, \n and \\, so the row keeps exactly four fields.
    EXPECT_EQ(rows[2][1], "x\\ty\\nz\\\\w");
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 4u) << row[1];

    const TCliRun evil = cli({"follows", "url", "[Evil]"});
    EXPECT_EQ(evil.exit, 0) << evil.err;
    EXPECT_NE(evil.out.find("Evil"), std::string::npos) << evil.out;
    // As typed, or as the list printed it.
    EXPECT_EQ(cli({"follows", "url", "x\ty\nz\\w"}).exit, 0);
    EXPECT_EQ(cli({"follows", "url", rows[2][1]}).exit, 0);
    // Names match whole captions only: "Evil" does not open "[Evil]".
    EXPECT_EQ(cli({"follows", "url", "Evil"}).exit, 1);
    // Several names in one remove, including the escaped form that list printed.
    EXPECT_EQ(cli({"follows", "remove", "[Evil]", "[a,b]", rows[2][1], "--yes"}).exit, 0);
    EXPECT_TRUE(list().empty());
}

TEST_F(FollowCliTest, RecommendPrintsNamesOnePerLine) {
    for (const char* kind : {"--org", "--person"}) {
        const TCliRun r = cli({"recommend", kind, "石墨烯"});
        EXPECT_EQ(r.exit, 0) << r.err;
        const std::vector<std::string> names = norix::Split(norix::Trim(r.out), "\n");
        // Each kind prints from 2 to 20 names, none blank.
        EXPECT_GE(names.size(), 2u) << r.out;
        EXPECT_LE(names.size(), 20u);
        for (const std::string& name : names)
            EXPECT_FALSE(norix::Trim(name).empty());
    }
    EXPECT_EQ(cli({"recommend"}).exit, 2);
    // No kind, or both kinds at once, exits 2.
    EXPECT_EQ(cli({"recommend", "--org", "a", "--person", "b"}).exit, 2);
}

} // namespace
