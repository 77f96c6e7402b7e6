// norix-cli as scripts see it: exit codes, output and what reaches the service.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Settings.h"
#include "base/Text.h"

using norix::test::RunCli;
using norix::test::ShellQuote;
using norix::test::TCliRun;
using norix::test::TRecordedRequest;
using norix::test::TReply;
using norix::test::TTempDir;
using norix::test::TTestService;

namespace {

// Each test gets its own TTestService and app folder; SetUp writes the service's base address as
// interfaceURLStr so that commands calling the service reach this one.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        norix::TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", service.baseUrl());
    }

    // Runs the norix-cli binary whose path the build passes in, against this test's app folder,
    // and returns its exit code and both output streams.
    TCliRun cli(const std::vector<std::string>& args) { return RunCli(NORIX_CLI_PATH, app.path(), args); }

    TTestService service;
    TTempDir app;
};

// An absent key prints an empty line and exits 0; the set is found by a get with other letter
// case; a get without a key is a usage error, exit 2.
TEST_F(CliTest, SettingGetAndSet) {
    TCliRun r = cli({"setting", "get", "IsShow", "Debug"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(cli({"setting", "set", "isshow", "DisplayNum", "30"}).exit, 0);
    EXPECT_EQ(cli({"setting", "get", "IsShow", "displaynum"}).out, "30\n");
    EXPECT_EQ(cli({"setting", "get", "IsShow"}).exit, 2);
}

// Runs the binary through the shell without RunCli and checks both that the file reads as no bytes
// and that it cannot be opened, so get created no empty file.
TEST_F(CliTest, SettingGetNeverCreatesTheFile) {
    TTempDir empty;
    std::string cmd = std::string(NORIX_CLI_PATH) + " --app-dir " + ShellQuote(empty.path()) +
                      " setting get A b >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(empty.read("system.ini"), "");
    EXPECT_FALSE(std::ifstream(empty.file("system.ini")).good());
}

// The hex is a whole number of 16-digit blocks, lowercase hex decrypts too, and unreadable hex
// prints an empty line.
TEST_F(CliTest, EncryptAndDecryptRoundTrip) {
    TCliRun e = cli({"encrypt", "张三 pw"});
    ASSERT_EQ(e.exit, 0);
    std::string hex = norix::Trim(e.out);
    EXPECT_EQ(hex.size() % 16, 0u);
    EXPECT_EQ(cli({"decrypt", hex}).out, "张三 pw\n");
    EXPECT_EQ(cli({"decrypt", norix::ToLowerAscii(hex)}).out, "张三 pw\n");
    EXPECT_EQ(cli({"decrypt", "zz"}).out, "\n");
    // Another key gives another text; the configured key is the default.
    EXPECT_NE(cli({"encrypt", "x", "--key", "OTHER"}).out, cli({"encrypt", "x"}).out);
    EXPECT_EQ(cli({"encrypt", "x", "--key", "KOPLU"}).out, cli({"encrypt", "x"}).out);
}

// Each term becomes an OR over the listed fields with the term quoted, while AND, OR and the
// parentheses stay; --quote 0 drops the quotes and --suffix is added to each term.
TEST_F(CliTest, PingStringAndCodes) {
    EXPECT_EQ(cli({"ping-string", "数据挖掘 AND (聚类 OR 分类)", "--fields", "TITLE,KEYWORD"}).out,
              "(TITLE:\"数据挖掘\" OR KEYWORD:\"数据挖掘\") AND ((TITLE:\"聚类\" OR KEYWORD:\"聚类\") OR "
              "(TITLE:\"分类\" OR KEYWORD:\"分类\"))\n");
    EXPECT_EQ(cli({"ping-string", "TP391 OR TP18", "--fields", "ZCID", "--suffix", "*", "--quote", "0"}).out,
              "ZCID:TP391* OR ZCID:TP18*\n");
    // An unknown name prints an empty line with success, but an unknown table kind is a usage
    // error.
    EXPECT_EQ(cli({"codes", "db", "MDS_ORG"}).out, "10\n");
    EXPECT_EQ(cli({"codes", "fmt", "@-JGEXT"}).out, "7\n");
    EXPECT_EQ(cli({"codes", "fmt", "nothing"}).out, "\n");
    EXPECT_EQ(cli({"codes", "xx", "a"}).exit, 2);
}

// The command goes into the query as cmd=; each name=value goes into the body form-encoded, UTF-8
// percent-escaped with a blank as '+', each followed by '&'; the answer is printed with no line
// end added.
TEST_F(CliTest, CallPrintsTheAnswerExactly) {
    service.always(TReply::Ok("<r>风电</r>\r\n"));
    TCliRun r = cli({"call", "KeyWordPush", "size=10", "query=风 电"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "<r>风电</r>\r\n");
    auto req = service.requests().at(0);
    EXPECT_EQ(req.query, "cmd=KeyWordPush");
    EXPECT_EQ(req.body, "size=10&query=%E9%A3%8E+%E7%94%B5&");
    EXPECT_EQ(cli({"call", "X", "novalue"}).exit, 2);
}

// An HTTP failure exits 1 and names the status on stderr; factory 4 is a usage error.
TEST_F(CliTest, CallAndFactoryFailWhenNothingGetsThrough) {
    service.always(TReply::Status(500));
    TCliRun r = cli({"call", "X"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("500"), std::string::npos);
    EXPECT_EQ(cli({"factory", "1", "type=2"}).exit, 1);
    EXPECT_EQ(cli({"factory", "4"}).exit, 2);
}

// The answer is trimmed and its FONT markup removed; a '+' in a value is sent as %2B so that it is
// not read as a blank.
TEST_F(CliTest, FactoryTrimsAndCleansTheAnswer) {
    service.always(TReply::Ok("  <FONT COLOR=RED>x</FONT>  "));
    TCliRun r = cli({"factory", "2", "type=1", "qstr=a+b"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "x");
    EXPECT_EQ(service.requests()[0].path, "/mds/GuidanceFactory.ashx");
    EXPECT_EQ(service.requests()[0].body, "type=1&qstr=a%2Bb&");
}

// login makes two requests: the sign-in, whose body starts with type=snew, and a group read keyed
// by the regid from the first answer. Output is name=value lines starting with result, uid and
// regid, group fields carry a group. prefix, and no password field name or value is printed.
TEST_F(CliTest, LoginPrintsRecordsButNoPassword) {
    service.on("UserFactory.ashx", [](const TRecordedRequest& r) {
        if (r.body.rfind("type=snew", 0) == 0)
            return TReply::Ok("<r><Result>1</Result><uid>17</uid><regid>5</regid><userName>zs</userName>"
                              "<userPass>plain-secret</userPass></r>");
        return TReply::Ok(
            "<r><Result>1</Result><regid>5</regid><regname>grp</regname><regpass>group-secret</regpass></r>");
    });
    TCliRun r = cli({"login", "zs", "pw"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.rfind("result=1\nuid=17\nregid=5\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("userName=zs\n"), std::string::npos);
    EXPECT_NE(r.out.find("group.regname=grp\n"), std::string::npos);
    EXPECT_EQ(r.out.find("secret"), std::string::npos);
    EXPECT_EQ(r.out.find("userPass"), std::string::npos);
    EXPECT_EQ(r.out.find("regpass"), std::string::npos);
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].body, "type=rg&regid=5&");
}

// A refused sign-in exits 4 with nothing on stdout and the service's message on stderr, and sends
// no group request.
TEST_F(CliTest, LoginRefusedOrUnansweredFails) {
    service.always(TReply::Ok("<r><Result>-6</Result></r>"));
    TCliRun refused = cli({"login", "zs", "bad"});
    EXPECT_EQ(refused.exit, 4) << "a refused sign-in, as for every other command";
    EXPECT_EQ(refused.out, "") << "no empty user record a script could take for one";
    EXPECT_NE(refused.err.find("norix-cli: 对不起，当前用户不存在或密码输入有误，请重新登录！"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(service.requestCount(), 1u); // no read-group request after -6

    service.always(TReply::Ok(""));
    const TCliRun unanswered = cli({"login", "zs", "pw"});
    EXPECT_EQ(unanswered.exit, 4);
    EXPECT_EQ(unanswered.out, "");
    // With no password from any source, login stops as a usage error whose message points to
    // --password-stdin.
    const TCliRun noPassword = cli({"login", "zs"});
    EXPECT_EQ(noPassword.exit, 2) << "no argument, no standard input flag, no environment, no terminal";
    EXPECT_NE(noPassword.err.find("--password-stdin"), std::string::npos) << noPassword.err;
}

// Each case checks which source reached the request: stdin gives its first line without the CR,
// stdin beats NORIX_PASSWORD, and an argument or --password beats the environment but prints a
// warning; every value is form-encoded like other fields.
TEST_F(CliTest, PasswordsComeFromStdinTheEnvironmentOrTheArgumentWithAWarning) {
    service.always(TReply::Ok("<r><Result>1</Result><uid>17</uid><regid>5</regid></r>"));
    const struct {
        std::vector<std::string> args;
        norix::test::TCliInput input;
        std::string sent;
        bool warned;
    } cases[] = {
        {{"login", "zs", "--password-stdin"}, {"from stdin\r\nsecond line\n", {}}, "from+stdin", false},
        {{"login", "zs"}, {"", {"NORIX_PASSWORD=from env"}}, "from+env", false},
        {{"login", "zs", "--password-stdin"}, {"stdin wins\n", {"NORIX_PASSWORD=env"}}, "stdin+wins", false},
        {{"login", "zs", "onTheLine"}, {"", {"NORIX_PASSWORD=env"}}, "onTheLine", true},
        {{"login", "zs", "--password", "asOption"}, {"", {"NORIX_PASSWORD=env"}}, "asOption", true},
        {{"login", "zs", "--password=[x]"}, {}, "%5Bx%5D", true},
    };
    for (const auto& c : cases) {
        const size_t before = service.requestCount();
        const TCliRun r = RunCli(NORIX_CLI_PATH, app.path(), c.args, c.input);
        EXPECT_EQ(r.exit, 0) << r.err;
        ASSERT_GT(service.requestCount(), before);
        EXPECT_NE(service.requests()[before].body.find("&userpass=" + c.sent + "&"), std::string::npos)
            << service.requests()[before].body;
        EXPECT_EQ(r.err.find("warning: a password on the command line") != std::string::npos, c.warned)
            << r.err;
        EXPECT_EQ(r.out.find(c.sent), std::string::npos) << "a password is never printed";
    }
}

// With the input marked as a terminal and no other source, the tool prompts on its output and
// sends the typed line.
TEST_F(CliTest, OnATerminalThePasswordIsAskedFor) {
    service.always(TReply::Ok("<r><Result>1</Result><uid>17</uid><regid>5</regid></r>"));
    const TCliRun r = RunCli(NORIX_CLI_PATH, app.path(), {"login", "zs"}, {"typed pw\n", {}, true});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("Password for zs: "), std::string::npos) << r.out;
    ASSERT_GE(service.requestCount(), 1u);
    EXPECT_NE(service.requests()[0].body.find("&userpass=typed+pw&"), std::string::npos);
}

// --help lists every command and the exit codes, each command's --help lists its options,
// --version starts with the program name and has a digit, and --name=value means the same as
// --name value.
TEST_F(CliTest, HelpVersionAndOptionForms) {
    const TCliRun help = cli({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* command : {"setting", "encrypt", "decrypt", "ping-string", "codes", "call", "factory",
                                "login", "batch", "report", "--app-dir", "Exit codes"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;

    const std::pair<const char*, std::vector<const char*>> perCommand[] = {
        {"setting", {"get", "set"}},
        {"encrypt", {"--key"}},
        {"ping-string", {"--fields", "--suffix", "--quote"}},
        {"codes", {"db", "fmt"}},
        {"factory", {"N", "FIELDS"}},
        {"login", {"--password-stdin", "--password"}},
        {"batch", {"--list", "--out", "--watch", "--user", "--password-stdin", "--password"}},
        {"report",
         {"--type", "organization", "person", "topic", "fund", "discipline", "combined", "--exclude-funds",
          "--recommended", "--out", "--force", "--password-stdin"}},
    };
    for (const auto& [command, options] : perCommand) {
        const TCliRun r = cli({command, "--help"});
        EXPECT_EQ(r.exit, 0) << command;
        for (const char* option : options)
            EXPECT_NE(r.out.find(option), std::string::npos) << command << " " << option;
    }

    const TCliRun version = cli({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out.rfind("norix-cli ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos);

    EXPECT_EQ(cli({"encrypt", "x", "--key=OTHER"}).out, cli({"encrypt", "x", "--key", "OTHER"}).out);
    EXPECT_EQ(cli({"ping-string", "TP3", "--fields=ZCID", "--quote=0"}).out, "ZCID:TP3\n");
}

TEST_F(CliTest, SaysWhatIsWrongWithTheApplicationFolder) {
    const TCliRun missing = RunCli(NORIX_CLI_PATH, app.file("no-such-folder"), {"setting", "get", "a", "b"});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_NE(missing.err.find("no-such-folder"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;

    TTempDir folderAsIni;
    std::filesystem::create_directory(folderAsIni.file("system.ini"));
    const TCliRun unreadable = RunCli(NORIX_CLI_PATH, folderAsIni.path(), {"setting", "get", "a", "b"});
    EXPECT_EQ(unreadable.exit, 1);
    EXPECT_NE(unreadable.err.find("cannot read " + folderAsIni.file("system.ini")), std::string::npos)
        << unreadable.err;

    TTempDir noAddress;
    const TCliRun call = RunCli(NORIX_CLI_PATH, noAddress.path(), {"call", "X"});
    EXPECT_EQ(call.exit, 1);
    EXPECT_NE(call.err.find("interfaceURLStr"), std::string::npos) << call.err;
}

// The text of the Error element in a 400 answer is shown after the status.
TEST_F(CliTest, TheServicesRefusalReachesTheUser) {
    service.always(TReply::Status(400, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                       "<Error code=\"missing-field\">缺少字段 query</Error>"));
    const TCliRun r = cli({"call", "KeyWordPush"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("HTTP status 400: 缺少字段 query"), std::string::npos) << r.err;
}

// Two password sources are a usage error found before any request is sent.
TEST_F(CliTest, TwoPasswordSourcesAreAUsageError) {
    const TCliRun both = RunCli(NORIX_CLI_PATH, app.path(),
                                {"login", "zs", "--password", "a", "--password-stdin"}, {"b\n", {}});
    EXPECT_EQ(both.exit, 2);
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(CliTest, ASettingsFileWithAByteOrderMarkIsRead) {
    // Saved by an editor as UTF-8 with its mark: the address is there, and stays UTF-8 when written.
    app.write("system.ini", "\xEF\xBB\xBF[ConnectionURL]\r\ninterfaceURLStr=" + service.baseUrl() +
                                "\r\n[IsShow]\r\nUserName=张三\r\n");
    service.always(TReply::Ok("ok"));
    const TCliRun r = cli({"call", "X"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "ok");
    EXPECT_EQ(cli({"setting", "get", "IsShow", "UserName"}).out, "张三\n");
    // The set must keep the mark at the start and add Debug right after UserName, the section's
    // last key.
    EXPECT_EQ(cli({"setting", "set", "IsShow", "Debug", "0"}).exit, 0);
    const std::string bytes = app.read("system.ini");
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF[ConnectionURL]\r\n", 0), 0u);
    EXPECT_NE(bytes.find("UserName=张三\r\nDebug=0\r\n"), std::string::npos) << bytes;
}

TEST_F(CliTest, UnknownCommandIsAUsageError) {
    EXPECT_EQ(cli({"frobnicate"}).exit, 2);
    // Running with no arguments at all is also a usage error.
    EXPECT_EQ(cli({}).exit, 2);
}

} // namespace
