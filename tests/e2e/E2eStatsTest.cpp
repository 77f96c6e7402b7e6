// The output statistics against norix-server over a small demo store: norix-cli's
// stats, records, facets and segment agree with each other, and the dialog's logic
// counts, lists, loads facets and strikes a record and an organization out.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "CliRunner.h"
#include "DemoServer.h"
#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "analysis/WordCountLogic.h"
#include "base/BlockingRunner.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "service/AppContext.h"

namespace norix::test {

namespace {

namespace fs = std::filesystem;

/// One demo store and one norix-server for the whole run, and an application folder aimed at it.
class TStatsServer : public ::testing::Environment {
public:
    static TStatsServer* instance;

    // Starts the server with seed 5, then writes system.ini into the shared application folder so
    // that every Cli call reaches this server.
    void SetUp() override {
        TDemoServer::TOptions options;
        options.seed = 5;
        server = std::make_unique<TDemoServer>(NORIX_SERVER_PATH, options);
        ASSERT_EQ(server->error(), "");
        base = server->base();
        app.write("system.ini", "[ConnectionURL]\r\ninterfaceURLStr=" + base + "\r\n");
    }
    void TearDown() override { server.reset(); }

    std::unique_ptr<TDemoServer> server;
    TTempDir app;
    std::string base;
};
TStatsServer* TStatsServer::instance = nullptr;
const auto* const kRegistered =
    ::testing::AddGlobalTestEnvironment(TStatsServer::instance = new TStatsServer);

TStatsServer& Server() {
    return *TStatsServer::instance;
}

const char* const kTopic = "数据挖掘";

// Appends the demo sign-in and passes the password through standard input.
TCliRun Cli(std::vector<std::string> args) {
    args.insert(args.end(), {"--user", "demo", "--password-stdin"});
    TCliInput input;
    input.stdinText = "geheim\n";
    return RunCli(NORIX_CLI_PATH, Server().app.path(), args, input);
}

// Splits each line at its first '='. Lines without one are skipped, and a repeated key keeps its
// last value.
std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// Drops the first skip lines and splits each remaining line at tabs. The tests pass 2 to step over
// the total and pages lines of the records output.
std::vector<std::vector<std::string>> Lines(const std::string& text, size_t skip) {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(text);
    size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n)
        if (n >= skip) out.push_back(Split(line, "\t"));
    return out;
}

} // namespace

TEST(E2eStats, CliCountsRecordsAndFacetsAgree) {
    const TCliRun stats = Cli({"stats", "--key", "k2.1.1", kTopic});
    ASSERT_EQ(stats.exit, 0) << stats.err;
    const auto kv = KeyValues(stats.out);
    const std::string query = kv.at("expression");
    ASSERT_FALSE(query.empty());
    const long long journals = std::stoll(kv.at("期刊论文"));
    ASSERT_GT(journals, 25) << stats.out;

    // Slot 0 sorted by RN.D: the check below expects column 2 to never increase down the page.
    const TCliRun records = Cli({"records", "--slot", "0", "--query", query, "--sort", "RN.D"});
    ASSERT_EQ(records.exit, 0) << records.err;
    EXPECT_EQ(KeyValues(records.out).at("total"), std::to_string(journals));
    // Pages hold 25 records, so for example 26 records make (26 + 24) / 25 = 2 pages.
    EXPECT_EQ(KeyValues(records.out).at("pages"), std::to_string((journals + 24) / 25));
    const auto rows = Lines(records.out, 2);
    ASSERT_EQ(rows.size(), 25u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(std::stoll(rows[i - 1].at(2)), std::stoll(rows[i].at(2))) << "sorted by times cited";

    const TCliRun facets = Cli({"facets", "--slot", "0", "--query", query, "--group", "1"});
    ASSERT_EQ(facets.exit, 0) << facets.err;
    const auto values = Lines(facets.out, 0);
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.back().at(0), "其它");
    const TCliRun narrowed =
        Cli({"records", "--slot", "0", "--query", query, "--value", "1=" + values[0].at(0)});
    EXPECT_EQ(KeyValues(narrowed.out).at("total"), values[0].at(1))
        << "the value's count is its record total";
    for (const auto& row : Lines(narrowed.out, 2))
        EXPECT_NE(row.at(4).find(values[0].at(0)), std::string::npos) << row.at(0);

    const TCliRun segments = Cli({"segment", "数据挖掘方法"});
    ASSERT_EQ(segments.exit, 0);
    EXPECT_EQ(KeyValues(segments.out).at("and").find(" AND ") != std::string::npos, true) << segments.out;
}

TEST(E2eStats, DialogLogicCountsListsAndStrikesOut) {
    TTempDir appDir;
    TRecordingNotifier notifier;
    TRecordingFileDialogs dialogs;
    TQueueLoop loop;
    // The inline runner and the queue loop keep the logic's work on this thread, and
    // loop.runUntilFor drives its callbacks.
    TAppContext ctx(appDir.path(), 0, Server().base, notifier, dialogs, loop, InlineRunner());
    TStatisticsRequest request;
    request.chapterKey = "k2.1.1", request.subject = kTopic;
    TWordCountLogic logic(ctx, request);
    bool counted = false;
    logic.onChanged = [&](unsigned what) { counted |= (what & TWordCountLogic::Counts) != 0; };
    logic.open();
    std::this_thread::sleep_for(std::chrono::milliseconds(310));
    logic.countTick();
    // Runs the loop until onChanged reports Counts, failing after 10000 ms.
    ASSERT_TRUE(loop.runUntilFor([&] { return counted; }, 10000));
    ASSERT_FALSE(logic.countFailed());
    const auto kv = KeyValues(Cli({"stats", "--key", "k2.1.1", kTopic}).out);
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_EQ(logic.countLabel(slot), kv.at(SlotCaption(slot))) << slot;
    EXPECT_EQ(logic.finalExpression(), kv.at("expression"));

    logic.clickCount(0);
    ASSERT_EQ(logic.rows().size(), 25u);
    logic.expandGroup(1);
    const auto& orgs = logic.group(1);
    ASSERT_GE(orgs.values.size(), 2u);
    const std::string org = orgs.values[0].name;
    // Unchecking value 0 of group 1 must untick exactly the rows whose organizations contain that
    // name.
    logic.setNodeChecked({TTreeNodeRef::Kind::Value, 1, 0}, false);
    size_t cleared = 0;
    for (const auto& row : logic.rows()) {
        const bool hasOrg = row.row.record.organizations.find(org) != std::string::npos;
        EXPECT_EQ(row.checked, !hasOrg) << row.row.id;
        cleared += hasOrg;
    }
    EXPECT_GT(cleared, 0u);

    size_t ticked = 0;
    // Finds the first row that is still ticked, so that striking it changes the count.
    while (ticked < logic.rows().size() && !logic.rows()[ticked].checked)
        ++ticked;
    ASSERT_LT(ticked, logic.rows().size());
    const std::string id = logic.rows()[ticked].row.id;
    const long long before = std::stoll(logic.countLabel(0));
    logic.setRowChecked(ticked, false);
    // Unticking one row lowers the count of slot 0 by exactly one.
    EXPECT_EQ(std::stoll(logic.countLabel(0)), before - 1);
    // Paging away and back must keep the strike on that row.
    logic.nextPage();
    logic.firstPage();
    EXPECT_FALSE(logic.rows()[ticked].checked) << "a struck record stays struck on the page it is on";

    // The result lists the struck record and organization separately and leaves the expression as
    // the plain topic.
    const TStatisticsResult result = logic.result(true);
    EXPECT_EQ(result.excludedIds, id);
    EXPECT_EQ(result.excludedOrgs, org);
    EXPECT_EQ(result.expression, kTopic);
}

} // namespace norix::test
