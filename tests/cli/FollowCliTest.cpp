// norix-cli follows and recommend against the real norix-server over a small demo store.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CliRunner.h"
#include "TempDir.h"
#include "app/Settings.h"
#include "service/RequestLayer.h"
#include "service/Text.h"

extern char** environ;

using norix::test::RunCli;
using norix::test::ShellQuote;
using norix::test::TCliInput;
using norix::test::TCliRun;
using norix::test::TTempDir;

namespace {

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

class FollowCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_store = new TTempDir;
        const std::string data = s_store->file("data"), server = NORIX_SERVER_PATH;
        ASSERT_EQ(std::system((ShellQuote(server) + " init --data " + ShellQuote(data) +
                               " --demo --records 600 --seed 3 >/dev/null 2>&1")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("printf 'geheim\\n' | " + ShellQuote(server) + " user add demo --data " +
                               ShellQuote(data) + " >/dev/null")
                                  .c_str()),
                  0);
        s_port = FreePort();
        std::vector<std::string> args{server, "serve",    "--data",
                                      data,   "--listen", "127.0.0.1:" + std::to_string(s_port)};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&s_pid, server.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        norix::TRequestLayer layer;
        layer.setBaseAddress(Base());
        for (int attempt = 0;
             attempt < 200 && !layer.dataInterfaceCall("Get_ServerTemplateVer", {{"DirType", "1"}}).ok;
             ++attempt)
            usleep(50000);
    }
    static void TearDownTestSuite() {
        if (s_pid > 0) {
            kill(s_pid, SIGTERM);
            waitpid(s_pid, nullptr, 0);
        }
        delete s_store;
    }
    static std::string Base() { return "http://127.0.0.1:" + std::to_string(s_port) + "/mds/"; }

    void SetUp() override { settings().write("ConnectionURL", "interfaceURLStr", Base()); }

    norix::TSettings settings() const { return norix::TSettings(app.file("system.ini")); }
    TCliRun cli(std::vector<std::string> args, const std::string& stdinText = "") {
        TCliInput input;
        input.stdinText = stdinText;
        input.environment = {"NORIX_PASSWORD=geheim"};
        args.insert(args.end(), {"--user", "demo"});
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    }
    /// `follows list` as rows of fields.
    std::vector<std::vector<std::string>> list() {
        const TCliRun r = cli({"follows", "list"});
        EXPECT_EQ(r.exit, 0) << r.err;
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : norix::Split(r.out, "\n"))
            if (!line.empty()) rows.push_back(norix::Split(line, "\t"));
        return rows;
    }

    TTempDir app;
    static inline TTempDir* s_store = nullptr;
    static inline int s_port = 0;
    static inline pid_t s_pid = -1;
};

TEST_F(FollowCliTest, AddListOpenAndRemove) {
    EXPECT_TRUE(list().empty());
    // Without --yes the confirmation is asked on the terminal.
    TCliRun refused = cli({"follows", "add", "--tab", "2", "--topic", "石墨烯"}, "n\n");
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.out.find("确定添加以下关注内容吗?\n\n关注：石墨烯"), std::string::npos) << refused.out;
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(cli({"follows", "add", "--tab", "2", "--topic", "石墨烯"}, "y\n").exit, 0);
    EXPECT_EQ(cli({"follows", "add", "--tab", "0", "--org", "北京大学", "--yes"}).exit, 0);

    auto rows = list();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][0], "5");
    EXPECT_EQ(rows[0][1], "石墨烯");
    const std::string count = rows[0][2];
    EXPECT_GT(norix::ToIntDef(count, 0), 0);
    EXPECT_EQ(rows[0][3], "\"石墨烯\"");
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][1], "北京大学");

    const TCliRun url = cli({"follows", "url", "石墨烯"});
    EXPECT_EQ(url.exit, 0) << url.err;
    EXPECT_TRUE(url.out.ends_with("?keyword=5_%e7%9f%b3%e5%a2%a8%e7%83%af&uid=1&type=5&ExpandStr=\n"))
        << url.out;
    EXPECT_TRUE(url.out.starts_with("http://127.0.0.1:" + std::to_string(s_port) + "/")) << url.out;
    EXPECT_EQ(settings().read("Attention", "石墨烯"), count);
    rows = list();
    EXPECT_EQ(rows[0][2], "0"); // seen

    EXPECT_EQ(cli({"follows", "remove", "石墨烯", "没有"}, "y\n").exit, 1);
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(cli({"follows", "remove", "石墨烯"}, "y\n").exit, 0);
    rows = list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "北京大学");
    EXPECT_EQ(settings().read("Attention", "石墨烯"), "");
    EXPECT_EQ(cli({"follows", "remove", "北京大学", "--yes"}).exit, 0);
    EXPECT_TRUE(list().empty());
}

TEST_F(FollowCliTest, AddNeedsTheTabsSubject) {
    EXPECT_EQ(cli({"follows", "add", "--tab", "3", "--topic", "x", "--yes"}).exit, 2);
    EXPECT_EQ(cli({"follows", "add", "--tab", "9", "--topic", "x", "--yes"}).exit, 2);
    const TCliRun other = cli({"follows", "add", "--tab", "2", "--topic", "x", "--person", "y", "--yes"});
    EXPECT_EQ(other.exit, 2);
    EXPECT_NE(other.err.find("--person is not a field of tab 2"), std::string::npos) << other.err;
}

TEST_F(FollowCliTest, RecommendPrintsNamesOnePerLine) {
    for (const char* kind : {"--org", "--person"}) {
        const TCliRun r = cli({"recommend", kind, "石墨烯"});
        EXPECT_EQ(r.exit, 0) << r.err;
        const std::vector<std::string> names = norix::Split(norix::Trim(r.out), "\n");
        EXPECT_GE(names.size(), 2u) << r.out;
        EXPECT_LE(names.size(), 20u);
        for (const std::string& name : names)
            EXPECT_FALSE(norix::Trim(name).empty());
    }
    EXPECT_EQ(cli({"recommend"}).exit, 2);
    EXPECT_EQ(cli({"recommend", "--org", "a", "--person", "b"}).exit, 2);
}

} // namespace
