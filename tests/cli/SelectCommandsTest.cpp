// norix-cli similar-orgs, person-orgs and suggest against norix-server over a
// small demo store: what a script sees, and that the lists agree with the store.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "TempDir.h"
#include "app/Settings.h"
#include "service/RequestLayer.h"
#include "service/Text.h"

extern char** environ;

namespace norix::test {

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

/// Runs a program to its end; its exit code.
int RunProgram(std::vector<std::string> args, const std::string& stdinFile = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// One demo store served by norix-server for every test of this file.
class SelectCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        store = new TTempDir;
        const std::string server = NORIX_SERVER_PATH, data = store->file("data");
        ASSERT_EQ(RunProgram({server, "init", "--data", data, "--demo", "--records", "2000", "--seed", "5"}),
                  0);
        store->write("password", "geheim\n");
        ASSERT_EQ(RunProgram({server, "user", "add", "demo", "--data", data}, store->file("password")), 0);
        port = FreePort();
        std::vector<std::string> args{server, "serve",    "--data",
                                      data,   "--listen", "127.0.0.1:" + std::to_string(port)};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server's request log goes to a file of the store, not into the test output.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, store->file("server.log").c_str(), O_WRONLY | O_CREAT,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        ASSERT_EQ(posix_spawn(&serverPid, server.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        TRequestLayer layer;
        layer.setBaseAddress(base());
        for (int i = 0; i < 200 && !layer.dataInterfaceCall("Get_ServerTemplateVer", {{"DirType", "1"}}).ok;
             ++i)
            usleep(50000);
    }
    static void TearDownTestSuite() {
        if (serverPid > 0) {
            kill(serverPid, SIGTERM);
            waitpid(serverPid, nullptr, 0);
        }
        delete store;
    }
    static std::string base() { return "http://127.0.0.1:" + std::to_string(port) + "/mds/"; }

    void SetUp() override {
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", base());
    }

    TCliRun cli(std::vector<std::string> args, const std::string& password = "geheim") {
        args.insert(args.end(), {"--user", "demo"});
        TCliInput input;
        input.environment = {"NORIX_PASSWORD=" + password};
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    }

    /// The most frequent author of the store.
    static std::string TopAuthor() {
        TRequestLayer layer;
        layer.setBaseAddress(base());
        pugi::xml_document doc;
        doc.load_string(layer
                            .dataInterfaceCall("GetEsFacets", {{"indexName", "ov_mds_chn_qikan"},
                                                               {"queryString", "YEAR:[1900 TO 2100]"},
                                                               {"facets", "AU"},
                                                               {"size", "1"}})
                            .answer.c_str());
        return doc.document_element().child("AU").child("Item").child_value("Name");
    }

    static TTempDir* store;
    static int port;
    static pid_t serverPid;
    TTempDir app;
};

TTempDir* SelectCommandsTest::store = nullptr;
int SelectCommandsTest::port = 0;
pid_t SelectCommandsTest::serverPid = -1;

std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines = Split(out, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

/// The candidate lines before "result=", and the result.
std::pair<std::vector<std::string>, std::string> Parsed(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    if (lines.empty() || !lines.back().starts_with("result=")) return {};
    const std::string result = lines.back().substr(7);
    lines.pop_back();
    return {lines, result};
}

std::string JoinOr(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " OR ") + n;
    return out;
}

} // namespace

TEST_F(SelectCommandsTest, SimilarOrgsListsTheVariantsAndTheirResult) {
    const TCliRun one = cli({"similar-orgs", "清华大学"});
    ASSERT_EQ(one.exit, 0) << one.err;
    const auto [candidates, result] = Parsed(one.out);
    ASSERT_GT(candidates.size(), 1u) << one.out;
    EXPECT_EQ(candidates[0], "清华大学");
    EXPECT_EQ(result, JoinOr(candidates));

    const TCliRun two = cli({"similar-orgs", "清华大学+北京大学"});
    ASSERT_EQ(two.exit, 0) << two.err;
    const auto [both, joined] = Parsed(two.out);
    for (const std::string& c : candidates)
        EXPECT_NE(std::find(both.begin(), both.end(), c), both.end()) << c;
    EXPECT_NE(std::find(both.begin(), both.end(), "北京大学"), both.end());
    EXPECT_GT(both.size(), candidates.size());

    // Unknown names stay as typed.
    EXPECT_EQ(cli({"similar-orgs", "无此机构"}).out, "result=无此机构\n");
}

TEST_F(SelectCommandsTest, PersonOrgsListsTheAuthorsOrganizations) {
    const std::string author = TopAuthor();
    ASSERT_FALSE(author.empty());
    const TCliRun r = cli({"person-orgs", author});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto [orgs, result] = Parsed(r.out);
    EXPECT_FALSE(orgs.empty()) << r.out;
    EXPECT_EQ(result, author);
    EXPECT_EQ(cli({"person-orgs", "无此人"}).out, "result=无此人\n");
}

TEST_F(SelectCommandsTest, SuggestCompletesTheLastWord) {
    const TCliRun r = cli({"suggest", "--kind", "1", "北京 清"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> entries = Lines(r.out);
    ASSERT_FALSE(entries.empty());
    EXPECT_LE(entries.size(), 20u);
    for (const std::string& e : entries)
        EXPECT_TRUE(e.starts_with("清")) << e;
    const TCliRun funds = cli({"suggest", "--kind", "2", "国家"});
    ASSERT_FALSE(Lines(funds.out).empty());
    for (const std::string& e : Lines(funds.out))
        EXPECT_TRUE(e.starts_with("国家")) << e;
    // Nothing to complete, nothing asked.
    EXPECT_EQ(cli({"suggest", "   "}).out, "");
    EXPECT_EQ(cli({"suggest", "--kind", "4", "x"}).exit, 2);
}

TEST_F(SelectCommandsTest, RefusedSignInStopsEveryCommand) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"similar-orgs", "清华大学"}, {"person-orgs", "张三"}, {"suggest", "清"}}) {
        const TCliRun r = cli(args, "wrong");
        EXPECT_EQ(r.exit, 4) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

} // namespace norix::test
