// norix-cli batch and report, run as a user runs them, against norix-server over a small
// demo store: documents are well-formed, every placeholder is filled, the output
// statistics agree with the record pages, and struck-out values are gone.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "CountingProxy.h"
#include "DemoServer.h"
#include "base/Text.h"
#include "report/ChapterCatalogue.h"
#include "service/RequestLayer.h"

namespace {

namespace fs = std::filesystem;

const char* const kIndexes[] = {
    "ov_mds_chn_qikan",  "ov_mds_chn_xuewei",   "ov_mds_chn_huiyi", "ov_mds_chn_cstad", "ov_mds_chn_zhuanli",
    "ov_mds_en_zhuanli", "ov_mds_chn_biaozhun", "ov_mds_chn_claw",  "ov_mds_en_qikan",  "ov_mds_en_huiyi"};

// Wraps a string in single quotes for the POSIX shell and turns each embedded quote into '\''
// (close, escaped quote, reopen), so it's becomes 'it'\''s' and reaches the command as one word.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Result of one shell command. exit stays -1 unless the child exited normally. out holds what the
// child wrote to standard output, which includes standard error when the command redirects 2>&1,
// as Cli does.
struct TRun {
    int exit = -1;
    std::string out;
};

// Reads the child's output through popen in 4096-byte chunks until end of file, then decodes the
// wait status from pclose. A child ended by a signal reports -1.
TRun Shell(const std::string& command) {
    TRun r;
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads the whole file as bytes. A file that can't be opened yields an empty string, so the
// comparisons that follow fail instead of throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps the \r\n line ends of system.ini and BatchList.txt exactly as written.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// One demo store and one server for the whole run.
class TDemoService : public ::testing::Environment {
public:
    // Assigned when the environment is registered during static initialization, before any test
    // runs. Demo() dereferences it.
    static TDemoService* instance;

    // Starts the server and keeps its folder as the root for AppDir. It points the shared request
    // layer at the server, then requires a template-version query to answer "1" before any test
    // runs. On failure it prints the server log.
    void SetUp() override {
        server = std::make_unique<norix::test::TDemoServer>(NORIX_SERVER_PATH);
        ASSERT_EQ(server->error(), "");
        root = server->dir().path();
        layer.setBaseAddress(base());
        ASSERT_EQ(call("Get_ServerTemplateVer", {{"DirType", "1"}}).answer, "1") << server->log();
    }

    // Destroying the server object ends the server once all tests are done.
    void TearDown() override { server.reset(); }

    std::string base() const { return server->base(); }
    // Sends one data-interface command straight to the server through the shared request layer,
    // bypassing norix-cli. This lets tests compute the expected values independently of the
    // client.
    norix::TRequestResult call(const std::string& cmd, const norix::TFieldList& fields) const {
        return layer.dataInterfaceCall(cmd, fields);
    }

    /// The most frequent value of a facet field in the whole store.
    std::string topValue(const std::string& field, const std::string& index = "ov_mds_chn_qikan") const {
        // Requests the facet of one field with size 1 over the years 1900 to 2100, then reads the
        // first Item's Name under the field's element. A missing node gives an empty string, not
        // an error.
        pugi::xml_document doc;
        doc.load_string(call("GetEsFacets", {{"indexName", index},
                                             {"queryString", "YEAR:[1900 TO 2100]"},
                                             {"facets", field},
                                             {"size", "1"}})
                            .answer.c_str());
        return doc.document_element().child(field.c_str()).child("Item").child_value("Name");
    }

    long long hitsCount(const std::string& query, const std::string& index) const {
        pugi::xml_document doc;
        // Asks for a one-record page only to read hitsCount. That is the total the record page
        // reports for the same query and index.
        doc.load_string(call("GetEsSearch", {{"pageNumber", "0"},
                                             {"pagePerNo", "1"},
                                             {"indexName", index},
                                             {"queryString", query},
                                             {"sortField", "YEAR.D"},
                                             {"fields", "Id"},
                                             {"facets", ""},
                                             {"fm", "@XML"}})
                            .answer.c_str());
        const std::string count = doc.document_element().child_value("hitsCount");
        // -1 marks an answer without hitsCount, and a count of -1 can never equal a row of the
        // statistics table.
        return count.empty() ? -1 : std::stoll(count);
    }

    /// The output statistics chapter's expression for a report, exclusions appended as the client does.
    std::string statsExpression(const norix::TFieldList& fields, const norix::TExclusions& exclusions) const {
        // Fetches the chapter catalogue for the report's fields and parses it with "20" and the
        // exclusions. The first entry's PingString is the expression the statistics chapter counts
        // with, or empty if the list is empty.
        const auto answer = call("Get_NorixDir", fields);
        EXPECT_TRUE(answer.ok) << answer.error << answer.answer;
        const auto list = norix::ParseCatalogue(answer.answer, "20", &exclusions);
        return list.empty() ? std::string() : list.front()->PingString;
    }

    // Owned here so that TearDown can end the server. Tests also reach it through Demo() for its
    // store path and port.
    std::unique_ptr<norix::test::TDemoServer> server;
    fs::path root;
    norix::TRequestLayer layer;
};
TDemoService* TDemoService::instance = nullptr;

// Registering at static initialization hands the environment to gtest, which calls SetUp before
// the first test and TearDown after the last.
const auto* const kRegistered =
    ::testing::AddGlobalTestEnvironment(TDemoService::instance = new TDemoService);

TDemoService& Demo() {
    return *TDemoService::instance;
}

/// A fresh application folder whose settings point at the demo server.
fs::path AppDir(const std::string& name, bool withTemplates) {
    // Each test gets its own named folder under the server's directory, so settings and downloaded
    // templates are not shared between tests. Existing files are overwritten.
    const fs::path dir = Demo().root / name;
    fs::create_directories(dir / "Template");
    fs::create_directories(dir / "Resources");
    fs::create_directories(dir / "out");
    WriteFile(dir / "system.ini", "[ConnectionURL]\r\ninterfaceURLStr=" + Demo().base() + "\r\n");
    fs::copy_file(fs::path(NORIX_SOURCE_DIR) / "resources/Resources/czlym.htm", dir / "Resources/czlym.htm",
                  fs::copy_options::overwrite_existing);
    // Without templates the Template folder starts empty, so the client has to fetch each template
    // from the server. ReportOfEveryTypeFetchesItsTemplate relies on this.
    if (withTemplates)
        for (const auto& entry : fs::directory_iterator(fs::path(NORIX_SOURCE_DIR) / "resources/Template"))
            fs::copy_file(entry.path(), dir / "Template" / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    return dir;
}

/// Runs norix-cli; without `credentials` it signs in by this machine's address.
TRun Cli(const fs::path& app, const std::vector<std::string>& args, bool credentials = true) {
    // Each argument is quoted on its own, and the app directory gets a trailing slash. Standard
    // error is merged into out so that failed assertions print the client's messages.
    std::string cmd = std::string(NORIX_CLI_PATH) + " --app-dir " + Quote(app.string() + "/");
    for (const auto& a : args)
        cmd += " " + Quote(a);
    return Shell(cmd + (credentials ? " --user demo --password geheim" : "") + " 2>&1");
}

std::set<std::string> TemplateKeys(const std::string& text) {
    // Matches only placeholders that fill a whole paragraph on their own, i.e. {#name} as the
    // single text of a single run. The group captures the name between {# and }.
    static const std::regex placeholder(R"(<w:p><w:r><w:t>\{#([^}]*)\}</w:t></w:r></w:p>)");
    std::set<std::string> keys;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        keys.insert((*it)[1]);
    return keys;
}

// Maps a report type from 1 to 6 to its template: the first name is used with recommendation
// chapters, the second without. Types 2, 4 and 6 use one file for both. Any other type throws from
// map::at.
std::string TemplateName(int type, bool recommended) {
    static const std::map<int, std::pair<std::string, std::string>> names{
        {1, {"htmlmodelOrg.doc", "htmlmodelOrg1.doc"}},
        {2, {"htmlmodelPerson.doc", "htmlmodelPerson.doc"}},
        {3, {"htmlmodelKey.doc", "htmlmodelKey1.doc"}},
        {4, {"htmlmodelProject.doc", "htmlmodelProject.doc"}},
        {5, {"htmlmodelSubject.doc", "htmlmodelSubject1.doc"}},
        {6, {"htmlmodelGroup.doc", "htmlmodelGroup.doc"}}};
    const auto& n = names.at(type);
    return recommended ? n.first : n.second;
}

std::string TemplateOf(int type, bool recommended) {
    return ReadFile(fs::path(NORIX_SOURCE_DIR) / "resources/Template" / TemplateName(type, recommended));
}

/// Well-formed, a Word 2003 document, and no placeholder of its template left.
void CheckDocument(const fs::path& path, int type, bool recommended) {
    // Every failure below is labelled with the document's path.
    SCOPED_TRACE(path.string());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str())) << "not well-formed";
    EXPECT_STREQ(doc.document_element().name(), "w:wordDocument");
    const std::string text = ReadFile(path);
    const auto keys = TemplateKeys(TemplateOf(type, recommended));
    // More than ten keys guards against the pattern finding nothing in the template, which would
    // make the placeholder loop pass without checking anything.
    EXPECT_GT(keys.size(), 10u);
    for (const std::string& key : keys)
        EXPECT_EQ(text.find("{#" + key + "}"), std::string::npos) << "placeholder left: " << key;
    EXPECT_NE(text.find("<w:tbl>"), std::string::npos);
}

/// Rows (caption, count) of the output statistics table: the table headed "数据库".
std::map<std::string, long long> StatsTable(const fs::path& path) {
    // Uses only the first table whose first row starts with the caption cell. Each later row maps
    // its first cell's text to its second cell parsed by stoll, so a non-numeric count throws. A
    // missing file or table gives an empty map.
    pugi::xml_document doc;
    doc.load_file(path.c_str());
    std::map<std::string, long long> rows;
    // pugixml ignores namespaces, so the w: prefix is matched as a literal part of the element
    // name.
    for (const auto& node : doc.select_nodes("//w:tbl")) {
        const auto tbl = node.node();
        const auto cellText = [](pugi::xml_node tc) {
            return std::string(tc.child("w:p").child("w:r").child_value("w:t"));
        };
        if (cellText(tbl.child("w:tr").child("w:tc")) != "数据库") continue;
        for (auto tr = tbl.child("w:tr").next_sibling("w:tr"); tr; tr = tr.next_sibling("w:tr"))
            rows[cellText(tr.child("w:tc"))] = std::stoll(cellText(tr.child("w:tc").next_sibling("w:tc")));
        break;
    }
    return rows;
}

const std::map<std::string, std::string>& CaptionIndexes() {
    // Pairs each of the ten database captions with the index whose hit count its row must equal.
    static const std::map<std::string, std::string> m{{"期刊论文", kIndexes[0]}, {"学位论文", kIndexes[1]},
                                                      {"会议论文", kIndexes[2]}, {"科技成果", kIndexes[3]},
                                                      {"中国专利", kIndexes[4]}, {"外国专利", kIndexes[5]},
                                                      {"中外标准", kIndexes[6]}, {"法律法规", kIndexes[7]},
                                                      {"外文期刊", kIndexes[8]}, {"外文会议", kIndexes[9]}};
    return m;
}

/// Every database row of the statistics equals the record page's count for the same expression.
void CheckStatsAgree(const fs::path& path, const std::string& expression) {
    const auto rows = StatsTable(path);
    // Eleven rows means the ten captions of CaptionIndexes plus the total row, which is checked
    // last.
    ASSERT_EQ(rows.size(), 11u) << path;
    long long sum = 0;
    for (const auto& [caption, index] : CaptionIndexes()) {
        ASSERT_TRUE(rows.count(caption)) << caption;
        // Each row is compared with a fresh search for the same expression in that caption's
        // index.
        EXPECT_EQ(rows.at(caption), Demo().hitsCount(expression, index)) << caption << " " << expression;
        sum += rows.at(caption);
    }
    // Requiring a positive sum stops an empty store or an empty expression from passing every
    // comparison with zeros.
    EXPECT_GT(sum, 0);
    EXPECT_EQ(rows.at("合计"), sum);
}

norix::TFieldList CatalogueFields(int type, std::map<std::string, std::string> given) {
    // Always sends all twelve named fields, with empty values unless they are given. given is
    // taken by value because operator[] inserts the missing names. For example, type 3 with ZtName
    // sends DirType=3, the topic, and eleven empty fields.
    norix::TFieldList fields{{"DirType", std::to_string(type)}};
    for (const char* name : {"JgName", "ZtName", "XkName", "RwName", "JjName", "UserFixedField", "HxkField",
                             "ToChinese", "ToEnglish", "JgName2", "QkField", "HyField"})
        fields.push_back({name, given[name]});
    return fields;
}

// One report subject: its type, the norix-cli option that names it, its value, and the catalogue
// field that carries that value.
struct TSubject {
    int type;
    std::string option, value, field;
};

std::vector<TSubject> Subjects() {
    // Element i holds type i+1, which the batch test's indexing relies on. Most values are the
    // store's most frequent facet values, so their reports have records. Type 6 reuses the
    // organization.
    return {{1, "--org", Demo().topValue("FORGC"), "JgName"},
            {2, "--person", Demo().topValue("AU"), "RwName"},
            {3, "--topic", Demo().topValue("CKEY"), "ZtName"},
            {4, "--fund", Demo().topValue("FUND"), "JjName"},
            {5, "--discipline", "TP", "XkName"},
            {6, "--org", Demo().topValue("FORGC"), "JgName"}};
}

TEST(EndToEnd, BatchWritesTypesOneToFive) {
    const fs::path app = AppDir("batch", true);
    std::string list;
    for (const TSubject& s : Subjects())
        if (s.type <= 5) list += std::to_string(s.type) + ",\"" + s.value + "\"\r\n";
    WriteFile(app / "BatchList.txt", norix::Utf8ToGb18030(list));
    const TRun run = Cli(app, {"batch", "--out", (app / "out").string()});
    ASSERT_EQ(run.exit, 0) << run.out;
    std::vector<std::string> paths;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("generated\t", 0) == 0) paths.push_back(line.substr(line.rfind('\t') + 1));
    ASSERT_EQ(paths.size(), 5u) << run.out;
    const auto subjects = Subjects();
    for (int type = 1; type <= 5; ++type) {
        // paths[type - 1] assumes documents are announced in list order. Each document is checked
        // against the recommended template, and its statistics against the catalogue expression
        // for the same subject.
        CheckDocument(paths[type - 1], type, true);
        const TSubject& s = subjects[type - 1];
        CheckStatsAgree(paths[type - 1],
                        Demo().statsExpression(CatalogueFields(type, {{s.field, s.value}}), {}));
    }
}

TEST(EndToEnd, ReportOfEveryTypeFetchesItsTemplate) {
    const fs::path app = AppDir("single", false);
    for (const TSubject& s : Subjects()) {
        SCOPED_TRACE(s.type);
        const bool recommended = s.type != 3; // one type without the recommendation chapters
        const fs::path out = app / "out" / ("t" + std::to_string(s.type) + ".doc");
        std::vector<std::string> args{"report",    "--type",        std::to_string(s.type),     s.option,
                                      s.value,     "--recommended", recommended ? "yes" : "no", "--out",
                                      out.string()};
        // Type 6 also takes a topic. The same topic goes into ZtName below so that the expected
        // expression matches the report.
        if (s.type == 6) args.insert(args.end(), {"--topic", Demo().topValue("CKEY")});
        const TRun run = Cli(app, args);
        ASSERT_EQ(run.exit, 0) << run.out;
        CheckDocument(out, s.type, recommended);
        std::map<std::string, std::string> given{{s.field, s.value}};
        if (s.type == 6) given["ZtName"] = Demo().topValue("CKEY");
        CheckStatsAgree(out, Demo().statsExpression(CatalogueFields(s.type, given), {}));
        // The folder started empty: the template came from the server.
        EXPECT_EQ(ReadFile(app / "Template" / TemplateName(s.type, recommended)),
                  TemplateOf(s.type, recommended));
    }
}

TEST(EndToEnd, ReportsStartedTogetherAreAllWritten) {
    // Both sign in by address, so that their sign-ins write to the store at the same moment.
    ASSERT_EQ(Shell(Quote(NORIX_SERVER_PATH) + " user bind-ip 127.0.0.1 demo --data " +
                    Quote(Demo().server->store()))
                  .exit,
              0);
    const std::string topic = Demo().topValue("CKEY");
    std::array<TRun, 2> runs;
    std::array<fs::path, 2> outs;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path app = AppDir("together" + std::to_string(i), true);
        outs[i] = app / "out" / "together.doc";
        // app and i are copied because they change on every turn of the loop. runs, outs and topic
        // are shared by reference, but each thread writes only its own slot, and the slots are
        // read after join.
        threads.emplace_back([&, app, i] {
            runs[i] = Cli(app, {"report", "--type", "3", "--topic", topic, "--out", outs[i].string()}, false);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].exit, 0) << runs[i].out;
        CheckDocument(outs[i], 3, true);
    }
}

TEST(EndToEnd, FiveHundredChaptersNeverHoldMoreThanEightConnections) {
    // Enough organization reports for 500 chapters, run as one batch through a relay that
    // counts the connections norix-cli holds open at once.
    const std::string org = Demo().topValue("FORGC");
    const auto catalogue = Demo().call("Get_NorixDir", CatalogueFields(1, {{"JgName", org}}));
    ASSERT_TRUE(catalogue.ok) << catalogue.error;
    // Ceiling division gives enough reports to reach 500 chapters. For example, 37 chapters per
    // report gives (500 + 36) / 37 = 14 reports, or 518 chapters.
    const size_t perReport = norix::ParseCatalogue(catalogue.answer, "20", nullptr).size();
    ASSERT_GT(perReport, 10u);
    const size_t reports = (500 + perReport - 1) / perReport;
    // The relay forwards to the demo server's port and records how many connections it accepts and
    // the most it holds open at once.
    norix::test::TCountingProxy relay(Demo().server->port());
    const fs::path app = AppDir("connections", true);
    // Rewriting system.ini points the client at the relay, so every chapter request passes through
    // the relay rather than going to the server directly.
    WriteFile(app / "system.ini", "[ConnectionURL]\r\ninterfaceURLStr=http://127.0.0.1:" +
                                      std::to_string(relay.port()) + "/mds/\r\n");
    std::string list;
    for (size_t i = 0; i < reports; ++i)
        list += "1,\"" + org + "\"\r\n";
    WriteFile(app / "BatchList.txt", norix::Utf8ToGb18030(list));
    const TRun run = Cli(app, {"batch", "--out", (app / "out").string()});
    ASSERT_EQ(run.exit, 0) << run.out;
    size_t generated = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        generated += line.rfind("generated\t", 0) == 0;
    EXPECT_EQ(generated, reports) << run.out;
    // At least one accepted connection per chapter shows that the chapters really went through the
    // relay.
    EXPECT_GE(relay.accepted(), static_cast<int>(perReport * reports))
        << "the chapters did not pass the relay";
    EXPECT_LE(relay.peak(), 8);
    EXPECT_GE(relay.peak(), 2) << "the chapters were not fetched side by side";
}

TEST(EndToEnd, StruckOutRecordsAndValuesAreMissing) {
    const fs::path app = AppDir("struck", true);
    const std::string topic = Demo().topValue("CKEY"), org = Demo().topValue("FORGC"),
                      person = Demo().topValue("AU"), journal = Demo().topValue("FJOUCN"),
                      fund = Demo().topValue("FUND");
    const auto fields = CatalogueFields(3, {{"ZtName", topic}});
    // The newest record of the topic, to strike out by its id.
    pugi::xml_document page;
    // Takes the single first hit in the first index for the topic's expression, sorted by RN
    // descending. Its id is the record to strike out, and its TI is the title to look for.
    page.load_string(Demo()
                         .call("GetEsSearch", {{"pageNumber", "0"},
                                               {"pagePerNo", "1"},
                                               {"indexName", kIndexes[0]},
                                               {"queryString", Demo().statsExpression(fields, {})},
                                               {"sortField", "RN.D"},
                                               {"fields", "Id,TI"},
                                               {"facets", ""},
                                               {"fm", "@XML"}})
                         .answer.c_str());
    const auto hit = page.document_element().child("HitStatus").child("hits").child("hit");
    const std::string id = hit.child_value("id"), title = hit.child("Fields").child_value("TI");
    ASSERT_FALSE(id.empty());

    const fs::path plain = app / "out/plain.doc", struck = app / "out/struck.doc";
    // A report without exclusions is the baseline in which each struck value must still appear.
    ASSERT_EQ(Cli(app, {"report", "--type", "3", "--topic", topic, "--out", plain.string()}).exit, 0);
    const TRun run = Cli(app, {"report", "--type", "3", "--topic", topic, "--exclude-ids", id,
                               "--exclude-orgs", org, "--exclude-persons", person, "--exclude-journals",
                               journal, "--exclude-funds", fund, "--out", struck.string()});
    ASSERT_EQ(run.exit, 0) << run.out;
    CheckDocument(struck, 3, true);
    const std::string before = ReadFile(plain), after = ReadFile(struck);
    // Each value must occur as the whole text of a run in the plain report and never as one in the
    // struck report.
    for (const std::string& value : {org, person, journal, fund}) {
        EXPECT_NE(before.find("<w:t>" + value + "</w:t>"), std::string::npos) << value;
        EXPECT_EQ(after.find("<w:t>" + value + "</w:t>"), std::string::npos) << value;
    }
    EXPECT_NE(before.find("<w:t>" + title + "</w:t>"), std::string::npos);
    EXPECT_EQ(after.find("<w:t>" + title + "</w:t>"), std::string::npos);
    // The expression is rebuilt with the same five exclusions, so the struck document's rows must
    // equal searches that leave them out.
    const std::string expression = Demo().statsExpression(fields, {id, org, journal, person, fund});
    CheckStatsAgree(struck, expression);
    // The total must drop, because the struck record alone leaves at least one record out.
    EXPECT_LT(StatsTable(struck).at("合计"), StatsTable(plain).at("合计"));
}

} // namespace
