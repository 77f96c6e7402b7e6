// Real exports imported into an empty store and served by norix-server: norix-cli's counts,
// record page, organization facet and organization report agree with the records of the files.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CliRunner.h"
#include "DemoServer.h"
#include "TempDir.h"

namespace norix::test {

namespace {

namespace fs = std::filesystem;

const fs::path kReal = NORIX_REALDATA_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Titles of the Web of Science plain-text records with an address block of `org`, read from
/// the file by its own rules: a record ends at "ER", a C1 block is "[Authors] Org, ...".
std::set<std::string> WosTitlesOf(const std::string& org) {
    std::set<std::string> titles;
    std::istringstream lines(ReadFile(kReal / "wos_plaintext.txt"));
    std::string title, tag;
    bool hasOrg = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= 2 && line[0] != ' ') tag = line.substr(0, 2);
        const std::string value = line.size() > 3 ? line.substr(3) : "";
        if (tag == "TI") title += (line[0] == ' ' ? " " : "") + value;
        if (tag == "C1") {
            const size_t close = value.find("] ");
            const std::string address =
                value[0] == '[' && close != std::string::npos ? value.substr(close + 2) : value;
            hasOrg = hasOrg || address.rfind(org + ",", 0) == 0;
        }
        if (tag == "ER") {
            if (hasOrg) titles.insert(title);
            title.clear(), hasOrg = false;
        }
    }
    return titles;
}

std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

std::vector<std::vector<std::string>> TabLines(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() > 1) out.push_back(cells);
    }
    return out;
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(E2eImport, ImportedExportsAnswerCountsRecordsFacetsAndReports) {
    if (!fs::exists(kReal / "wos_plaintext.txt")) GTEST_SKIP() << "real exports not found in " << kReal;
    TTempDir dir;
    const std::string data = dir.file("data"), server = ShellQuote(NORIX_SERVER_PATH);
    const std::string wos = (kReal / "wos_plaintext.txt").string(), scopus = (kReal / "scopus.csv").string();
    ASSERT_EQ(Shell(server + " import --data " + ShellQuote(data) + " " + ShellQuote(wos) + " " +
                    ShellQuote(scopus) + " >" + dir.file("import.out") + " 2>" + dir.file("import.err")),
              0)
        << dir.read("import.err");
    EXPECT_EQ(dir.read("import.out"),
              wos + "\tformat=wos\tread=50\timported=50\tduplicates=0\trejected=0\n" + scopus +
                  "\tformat=scopus\tread=58\timported=58\tduplicates=0\trejected=0\n");
    ASSERT_EQ(
        Shell("printf 'geheim\\n' | " + server + " user add demo --data " + ShellQuote(data) + " >/dev/null"),
        0);

    TDemoServer::TOptions options;
    options.store = data;
    TDemoServer running(NORIX_SERVER_PATH, options);
    ASSERT_EQ(running.error(), "");
    TTempDir app;
    fs::create_directories(app.file("Template"));
    fs::create_directories(app.file("Resources"));
    fs::copy_file(fs::path(NORIX_SOURCE_DIR) / "resources/Resources/czlym.htm",
                  app.file("Resources/czlym.htm"));
    app.write("system.ini", "[ConnectionURL]\r\ninterfaceURLStr=" + running.base() + "\r\n");
    const auto cli = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--user", "demo", "--password-stdin"});
        TCliInput input;
        input.stdinText = "geheim\n";
        return RunCli(NORIX_CLI_PATH, app.path(), args, input);
    };

    // The organization facet of the foreign journals: the most frequent organization of the
    // Web of Science file comes first, with its number of papers.
    const TCliRun facets =
        cli({"facets", "--slot", "7", "--key", "o2.1.1", "--query", "YEAR:[1000 TO 2999]", "--group", "1"});
    ASSERT_EQ(facets.exit, 0) << facets.err;
    const auto orgs = TabLines(facets.out);
    ASSERT_FALSE(orgs.empty()) << facets.out;
    const std::string top = orgs[0].at(0);
    const std::set<std::string> papers = WosTitlesOf(top);
    EXPECT_EQ(top, "Univ Amsterdam");
    EXPECT_EQ(orgs[0].at(1), std::to_string(papers.size()));

    // Counts of the organization's records.
    const TCliRun stats = cli({"stats", "--key", "o2.1.1", top});
    ASSERT_EQ(stats.exit, 0) << stats.err;
    const auto kv = KeyValues(stats.out);
    const std::string query = kv.at("expression");
    // A phrase search also finds "Vrije Univ Amsterdam": at least the organization's own papers.
    EXPECT_GE(std::stoul(kv.at("外文期刊")), papers.size()) << stats.out;

    // The record page lists the organization's papers with their titles.
    const TCliRun records = cli({"records", "--slot", "7", "--key", "o2.1.1", "--query", query});
    ASSERT_EQ(records.exit, 0) << records.err;
    std::set<std::string> listed;
    for (const auto& row : TabLines(records.out))
        if (row.size() > 3) listed.insert(row[3]);
    for (const auto& title : papers)
        EXPECT_TRUE(listed.count(title)) << title;
    EXPECT_EQ(KeyValues(records.out).at("total"), kv.at("外文期刊"));

    // The organization report lists its real papers.
    const std::string out = app.file("org.doc");
    const TCliRun report = cli({"report", "--type", "1", "--org", top, "--out", out});
    ASSERT_EQ(report.exit, 0) << report.out << report.err;
    const std::string doc = ReadFile(out);
    for (const auto& title : papers)
        EXPECT_NE(doc.find(title), std::string::npos) << title;
}

} // namespace norix::test
