// norix-cli as a script meets it: a refusal of the service is never printed as a
// result, unknown codes never reach the service, and lines keep their columns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliRunner.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Settings.h"

namespace norix::test {

namespace {

// Checks how norix-cli reports to a script against a recording TTestService whose sign-in always
// succeeds. The error document in kRefusal, sent with status 200 or 400, must give exit 1, an
// empty stdout and a stderr line starting "norix-cli: " that carries the service's message.
// Unknown list codes must exit 2 before any request is sent, not even the sign-in. Suggestions
// print each word and count split by a tab, with a tab inside a word escaped.
const char* const kRefusal =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error code=\"syntax\">检索式语法错误：括号不配对</Error>";

class ScripterCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", service.baseUrl());
        service.on("UserFactory.ashx", [](const TRecordedRequest&) {
            return TReply::Ok("<r><Result>1</Result><uid>3</uid><regid>1</regid></r>");
        });
    }
    TCliRun cli(std::vector<std::string> args) {
        args.insert(args.end(), {"--user", "u"});
        TCliInput input;
        // The password comes from the environment, so every run signs in without a prompt.
        input.environment = {"NORIX_PASSWORD=pw"};
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    }
    /// Requests other than the sign-in.
    size_t serviceRequests() const {
        size_t n = 0;
        for (const TRecordedRequest& r : service.requests())
            n += r.path.ends_with("UserFactory.ashx") ? 0 : 1;
        return n;
    }

    TTestService service;
    TTempDir app;
};

TEST_F(ScripterCliTest, TheServicesRefusalGoesToStderrWithNothingOnStdout) {
    // The service answers an expression it cannot read with its error document, status 200 or 400.
    for (const int status : {200, 400}) {
        // Commands reach both endpoints, so both return the refusal.
        service.on("NorixDataInterface.ashx",
                   [status](const TRecordedRequest&) { return TReply::Status(status, kRefusal); });
        service.on("DataFactory.ashx",
                   [status](const TRecordedRequest&) { return TReply::Status(status, kRefusal); });
        const std::vector<std::string> commands[] = {
            {"records", "--slot", "0", "--query", "((("},
            {"records", "--slot", "0", "--query", "Q", "--other", "1"},
            {"facets", "--slot", "0", "--group", "1", "--query", "((("},
            {"push", "((("},
            {"recommend", "--org", "((("},
            {"stats", "--key", "k2.1.1", "((("},
            {"suggest", "--kind", "0", "((("},
        };
        for (const auto& args : commands) {
            const TCliRun r = cli(args);
            // Each command fails the same way: exit 1, nothing on stdout, the message on stderr.
            EXPECT_EQ(r.exit, 1) << args[0] << " " << status;
            EXPECT_EQ(r.out, "") << args[0] << " " << status;
            EXPECT_NE(r.err.find("检索式语法错误：括号不配对"), std::string::npos)
                << args[0] << ": " << r.err;
            EXPECT_EQ(r.err.rfind("norix-cli: ", 0), 0u) << r.err;
        }
    }
}

TEST_F(ScripterCliTest, StatsRefusesACountThatFailsAfterAGoodExpression) {
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        // The expression request returns "Q", and every later count request gets the refusal.
        return r.query == "cmd=GetNewPingString" ? TReply::Ok("Q") : TReply::Ok(kRefusal);
    });
    const TCliRun r = cli({"stats", "--key", "k2.1.1", "风电"});
    EXPECT_EQ(r.exit, 1);
    // A count failing after a good expression prints nothing, not the counts gathered so far.
    EXPECT_EQ(r.out, "") << "no zero counts before the failure";
    EXPECT_NE(r.err.find("括号不配对"), std::string::npos) << r.err;
}

TEST_F(ScripterCliTest, UnknownListCodesAreRefusedBeforeAnythingIsSent) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"stats", "--key", "k2.1.1", "数据挖掘", "--journals", "XX"}, "SC, EI, ME, SS"},
        {{"stats", "--key", "k2.1.1", "数据挖掘", "--journals", "SC,XX"}, "SC, EI, ME, SS"},
        {{"stats", "--key", "k2.1.1", "数据挖掘", "--conferences", "EI"}, "CP"},
        {{"stats", "--key", "k2.1.1", "数据挖掘", "--core", "6"}, "1, 2, 3, 4, 5"},
        {{"report", "--type", "3", "--topic", "x", "--journals", "sc", "--out", "/tmp/x.doc"},
         "SC, EI, ME, SS"},
        {{"push", "x", "--core", "1,,2"}, "1, 2, 3, 4, 5"},
        {{"follows", "add", "--tab", "2", "--topic", "x", "--core", "9", "--yes"}, "1, 2, 3, 4, 5"},
    };
    for (const auto& c : cases) {
        const TCliRun r = cli(c.args);
        // Each case exits 2 and stderr lists the codes the option accepts.
        EXPECT_EQ(r.exit, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    // Zero counts the sign-in too, so refusal happens before the CLI contacts the service at all.
    EXPECT_EQ(service.requestCount(), 0u);

    // Known codes still make their clause, and never a dangling operator.
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(
            r.query == "cmd=GetNewPingString"
                ? "Q"
                : "<C><a>1</a><b>2</b><c>3</c><d>4</d><e>5</e><f>6</f><g>7</g><h>8</h><i>9</i><j>10</j></C>");
    });
    const TCliRun good = cli({"stats", "--key", "k2.1.1", "数据挖掘", "--journals", "SC,EI"});
    EXPECT_EQ(good.exit, 0) << good.err;
    // SC and EI become PUBLISHER clauses joined by OR, with no operator left dangling, ANDed with
    // the expression Q on the first output line.
    EXPECT_EQ(good.out.rfind("expression=(Q) AND (PUBLISHER:\"SCI\" OR PUBLISHER:\"EI\" )\n", 0), 0u)
        << good.out;
}

TEST_F(ScripterCliTest, SuggestionsSeparateWordAndCount) {
    service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        // Only kind 3 here is answered as KeyWordPush; other kinds get the plain list below.
        if (r.query == "cmd=KeyWordPush")
            return TReply::Ok(
                "<r><i><w>数据挖掘</w><c>2399</c></i><i><w>数\t据</w><c>7</c></i><i>数字</i></r>");
        return TReply::Ok("<r><i>数值模拟</i></r>");
    });
    const TCliRun push = cli({"suggest", "--kind", "3", "数"});
    EXPECT_EQ(push.exit, 0) << push.err;
    // A tab inside a word prints as \t, and an item without a count prints the word alone.
    EXPECT_EQ(push.out, "数据挖掘\t2399\n数\\t据\t7\n数字\n");
    const TCliRun words = cli({"suggest", "--kind", "0", "数"});
    EXPECT_EQ(words.out, "数值模拟\n");
}

} // namespace

} // namespace norix::test
