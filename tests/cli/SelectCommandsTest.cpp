// norix-cli similar-orgs, person-orgs and suggest against norix-server over a
// small demo store: what a script sees, and that the lists agree with the store.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "DemoServer.h"
#include "TempDir.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "service/RequestLayer.h"

namespace norix::test {

namespace {

/// One demo store served by norix-server for every test of this file.
class SelectCommandsTest : public ::testing::Test {
protected:
    // One server and its demo store serve the whole suite; the fixed seed means each run of the
    // suite sees the same store, so names found by TopAuthor and the expected variants do not
    // change between runs.
    static void SetUpTestSuite() {
        TDemoServer::TOptions options;
        options.seed = 5;
        // The server is held by a raw pointer so the static setup and teardown can own it; startup
        // failures are not checked here but reported by SetUp in every test.
        server = new TDemoServer(NORIX_SERVER_PATH, options);
    }
    static void TearDownTestSuite() {
        // Reset to null after deleting so nothing in a later suite reads a freed server.
        delete server;
        server = nullptr;
    }
    static std::string base() { return server->base(); }

    void SetUp() override {
        // An empty error() means the server came up; otherwise each test fails with the server's
        // own message instead of running against nothing.
        ASSERT_EQ(server->error(), "");
        // Each test gets a fresh temp directory, and the CLI is run with app.path(), so the
        // connection URL written here is the only one it can find.
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", base());
    }

    // The caller's arguments come first, then "--user demo"; the password goes through
    // NORIX_PASSWORD in the child's environment. The default is the one the demo server accepts,
    // since the other tests expect exit 0 with it.
    TCliRun cli(std::vector<std::string> args, const std::string& password = "geheim") {
        args.insert(args.end(), {"--user", "demo"});
        TCliInput input;
        input.environment = {"NORIX_PASSWORD=" + password};
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    }

    /// The most frequent author of the store.
    static std::string TopAuthor() {
        // The author is asked of the server directly, not through the CLI, so person-orgs is
        // tested against an answer it did not produce itself: an AU facet of size 1 over all years
        // in the journal index yields only the top-ranked name.
        TRequestLayer layer;
        layer.setBaseAddress(base());
        pugi::xml_document doc;
        doc.load_string(layer
                            .dataInterfaceCall("GetEsFacets", {{"indexName", "ov_mds_chn_qikan"},
                                                               {"queryString", "YEAR:[1900 TO 2100]"},
                                                               {"facets", "AU"},
                                                               {"size", "1"}})
                            .answer.c_str());
        // If the answer is missing or not XML, each child() lookup returns an empty pugixml node
        // and child_value gives "", which the test asserts against.
        return doc.document_element().child("AU").child("Item").child_value("Name");
    }

    static TDemoServer* server;
    TTempDir app;
};

TDemoServer* SelectCommandsTest::server = nullptr;

// Drops only an empty last element, as output ending in a newline leaves, so "a\nb\n" is read as
// two lines, not three.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines = Split(out, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

/// The candidate lines before "result=", and the result.
std::pair<std::vector<std::string>, std::string> Parsed(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    // Without a final "result=" line the output is treated as failed and both parts come back
    // empty.
    if (lines.empty() || !lines.back().starts_with("result=")) return {};
    // Skips the 7 characters of "result="; e.g. "A\nB\nresult=A OR B\n" gives candidates {"A",
    // "B"} and result "A OR B".
    const std::string result = lines.back().substr(7);
    lines.pop_back();
    return {lines, result};
}

// Puts " OR " only between names: {"A", "B", "C"} gives "A OR B OR C", one name gives itself and
// an empty list gives "".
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
    // The name typed is expected as the first candidate, and the result must join every listed
    // candidate with OR.
    const auto [candidates, result] = Parsed(one.out);
    ASSERT_GT(candidates.size(), 1u) << one.out;
    EXPECT_EQ(candidates[0], "清华大学");
    EXPECT_EQ(result, JoinOr(candidates));

    // Two names joined by "+" must yield every variant of the first name, the second name itself,
    // and strictly more candidates than the first name alone.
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
    // For a known author the candidates are organizations, but the result line stays the author's
    // name unchanged.
    const auto [orgs, result] = Parsed(r.out);
    EXPECT_FALSE(orgs.empty()) << r.out;
    EXPECT_EQ(result, author);
    EXPECT_EQ(cli({"person-orgs", "无此人"}).out, "result=无此人\n");
}

TEST_F(SelectCommandsTest, SuggestCompletesTheLastWord) {
    // Only the last space-separated word, here the second one, is completed, so every entry must
    // start with it; at most 20 entries come back.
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
    // A --kind value the command does not accept ends with exit status 2.
    EXPECT_EQ(cli({"suggest", "--kind", "4", "x"}).exit, 2);
}

// With a refused password each command ends with status 4 and writes nothing to stdout, so a
// script reading only stdout never sees a partial answer.
TEST_F(SelectCommandsTest, RefusedSignInStopsEveryCommand) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"similar-orgs", "清华大学"}, {"person-orgs", "张三"}, {"suggest", "清"}}) {
        const TCliRun r = cli(args, "wrong");
        EXPECT_EQ(r.exit, 4) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

} // namespace norix::test
