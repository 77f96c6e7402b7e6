// norix-cli batch and report against the loopback service, run as scripts run them.
#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>

#include "CliRunner.h"
#include "ReportFixture.h"
#include "base/Text.h"

using namespace norix;
using namespace norix::test;

namespace {

// Gives the local date as YYYY-MM-DD, the date part of batch file names. The 16-byte buffer holds
// the 10 characters and the terminator.
std::string Today() {
    char b[16];
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::strftime(b, sizeof b, "%Y-%m-%d", &t);
    return b;
}

// Returns false when the file is missing, is not XML, or has a root element other than
// w:wordDocument.
bool WellFormed(const std::string& path) {
    pugi::xml_document doc;
    return doc.load_file(path.c_str()) && std::string(doc.document_element().name()) == "w:wordDocument";
}

// Each test gets a fresh app folder. Its system.ini points at the loopback service, and it holds a
// Template and an out folder plus two type 3 templates: htmlmodelKey.doc and htmlmodelKey1.doc,
// which names only k1.
class CliReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", service.baseUrl());
        std::filesystem::create_directories(app.file("Template"));
        std::filesystem::create_directories(app.file("out"));
        app.write("Template/htmlmodelKey.doc", Template({"0.1", "0.3", "k1", "k2"}));
        app.write("Template/htmlmodelKey1.doc", Template({"k1"}));
        // The catalogue is read through get on each request, so a test can swap it between runs.
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) {
            return TReply::Ok(r.query == "cmd=Get_NorixDir" ? get(catalogue) : "0");
        });
        // Each chapter comes back as one Word paragraph holding its key. The key "bad" drops the
        // connection to make that chapter fail.
        service.on("DataFactory.ashx", [](const TRecordedRequest& r) {
            const std::string key = Field(DecodeForm(r.body), "key");
            if (key == "bad") return TReply::CloseConnection();
            return TReply::Ok("<w:p><w:r><w:t>" + key + "</w:t></w:r></w:p>");
        });
        // The "snew" sign-in answers with signInAnswer, and "iplogin" answers empty. Any other
        // user request succeeds with Result 1.
        service.on("UserFactory.ashx", [this](const TRecordedRequest& r) {
            const std::string type = Field(DecodeForm(r.body), "type");
            if (type == "snew") return TReply::Ok(get(signInAnswer));
            if (type == "iplogin") return TReply::Ok("");
            return TReply::Ok("<r><Result>1</Result></r>");
        });
    }

    TCliRun cli(const std::vector<std::string>& args) { return RunCli(NORIX_CLI_PATH, app.path(), args); }

    // The service's threads read what the tests change between runs: guard both.
    std::string get(const std::string& field) {
        std::lock_guard lock(fixtureMutex);
        return field;
    }
    void set(std::string& field, std::string value) {
        std::lock_guard lock(fixtureMutex);
        field = std::move(value);
    }

    // Declared before the service so that they outlive its threads.
    std::mutex fixtureMutex;
    std::string catalogue = Catalogue({{"k1"}, {"k2"}});
    // The uid 17 here is the one chapter requests must carry once signed in.
    std::string signInAnswer = "<r><Result>1</Result><uid>17</uid><regid>5</regid></r>";
    TTestService service;
    TTempDir app;
};

// The "+" and "#" in the target name become "_". The last line of stdout is the written path;
// rfind starts before the final newline to find where that line begins.
TEST_F(CliReportTest, ReportWritesAWellFormedDocument) {
    const TCliRun r =
        cli({"report", "--type", "3", "--topic", "风电", "--fields", "TITLE,KEYWORD", "--exclude-orgs",
             "甲,乙", "--user", "zs", "--password", "pw", "--out", app.file("out/a+b#c.doc")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), app.file("out/a_b_c.doc") + "\n");
    EXPECT_TRUE(WellFormed(app.file("out/a_b_c.doc")));
    const std::string doc = app.read("out/a_b_c.doc");
    EXPECT_NE(doc.find("<w:t>k2</w:t>"), std::string::npos);
    EXPECT_NE(doc.find("风电"), std::string::npos);

    bool sawCatalogue = false, sawWord = false;
    for (const auto& req : service.requests()) {
        const TPairs f = DecodeForm(req.body);
        if (req.query == "cmd=Get_NorixDir") {
            sawCatalogue = true;
            // The CLI's type 3 report sends ToChinese as "0" and passes the fields option through.
            EXPECT_EQ(Field(f, "UserFixedField"), "TITLE,KEYWORD");
            EXPECT_EQ(Field(f, "ToChinese"), "0");
        }
        // Chapter requests are the ones with type "1". Their qstr carries the org exclusions in
        // the same four-space format as the catalogue test.
        if (Field(f, "type") == "1") {
            sawWord = true;
            EXPECT_EQ(Field(f, "qstr"), "Q    -FORGC:甲 -FORGC:乙");
            EXPECT_EQ(Field(f, "uid"), "17");
        }
        if (Field(f, "type") == "snew") {
            EXPECT_EQ(Field(f, "username"), "zs");
        }
    }
    EXPECT_TRUE(sawCatalogue && sawWord);
}

// Usage errors exit with 2: a missing type, target or org, a bad --recommended value, or an
// unknown option.
TEST_F(CliReportTest, ReportExitCodes) {
    EXPECT_EQ(cli({"report", "--topic", "x", "--out", app.file("r.doc")}).exit, 2) << "no type";
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x"}).exit, 2) << "no target";
    EXPECT_EQ(cli({"report", "--type", "1", "--topic", "x", "--out", app.file("r.doc")}).exit, 2) << "no org";
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--recommended", "maybe", "--out", "r"}).exit, 2);
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--bogus", "--out", "r"}).exit, 2);

    set(catalogue, Catalogue({{"k1"}, {"bad"}}));
    app.write("Template/htmlmodelKey.doc", Template({"k1", "bad"}));
    const TCliRun failed = cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/f.doc")});
    EXPECT_EQ(failed.exit, 3) << failed.err;
    EXPECT_TRUE(WellFormed(app.file("out/f.doc"))) << "failed chapters still give a document";

    // With --recommended no, htmlmodelKey1.doc is used, so the bad chapter is never placed.
    const TCliRun other = cli(
        {"report", "--type", "3", "--topic", "x", "--recommended", "no", "--out", app.file("out/one.doc")});
    EXPECT_EQ(other.exit, 0) << other.err;
    EXPECT_EQ(app.read("out/one.doc").find("bad"), std::string::npos) << "htmlmodelKey1.doc names k1 only";

    set(catalogue, Catalogue({}));
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/n.doc")}).exit, 3);
    EXPECT_FALSE(std::filesystem::exists(app.file("out/n.doc")));

    set(signInAnswer, "<r><Result>-6</Result></r>");
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/s.doc")}).exit, 4);
    set(signInAnswer, "");
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/s.doc")}).exit, 4);
}

TEST_F(CliReportTest, BatchRunsTheListIntoTheFolder) {
    // The list is GB18030 with CRLF endings; the "*" line is skipped and a quoted subject may hold
    // "/". The organization item fails for lack of htmlmodelOrg.doc, so the run exits with 3 while
    // the topic items are still written.
    app.write("list.txt", Utf8ToGb18030("*comment\r\n3,风电,,,某所\r\n1,甲大学\r\n3,\"水/电\"\r\n"));
    const TCliRun r = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")});
    EXPECT_EQ(r.exit, 3) << r.err << "the organization item has no template";
    const std::vector<std::string> lines = Split(r.out, "\n");
    const std::string day = [] {
        char b[16];
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        std::strftime(b, sizeof b, "%Y-%m-%d", &t);
        return std::string(b);
    }();
    // The name joins subject, the fifth field, Norix, the report kind and today's date with "_".
    // The output line joins status, kind, the quoted fields and the path with tabs.
    const std::string first = app.file("out/风电_某所_Norix_主题报告_" + day + ".doc");
    EXPECT_NE(r.out.find("generated\t主题报告\t\"风电\",\"\",\"\",某所\t" + first + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("nothing generated\t机构报告\t\"甲大学\",\"\",\"\",\"\",\t\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(WellFormed(first));
    // The "/" is dropped from the subject, so "水/电" becomes 水电.
    EXPECT_TRUE(WellFormed(app.file("out/水电_Norix_主题报告_" + day + ".doc")));

    // A last line without a newline is still run, and two good items exit with 0.
    app.write("good.txt", "3,a\r\n3,b");
    const TCliRun good = cli({"batch", "--list", app.file("good.txt"), "--out", app.file("out")});
    EXPECT_EQ(good.exit, 0) << good.err;
}

// --list without --out exits with 2, and an --out folder that does not exist exits with 1.
TEST_F(CliReportTest, BatchDefaultsAndErrors) {
    EXPECT_EQ(cli({"batch", "--list", app.file("list.txt")}).exit, 2);
    EXPECT_EQ(cli({"batch", "--out", app.file("no/such")}).exit, 1);
    // Without --list, a sample BatchList.txt in GB18030 is written, starting with "*" and 63 "=".
    // The run then exits with 2 without output, files or requests.
    const TCliRun r = cli({"batch", "--out", app.file("out")});
    EXPECT_EQ(r.exit, 2) << "a sample list is written, never run";
    EXPECT_EQ(Gb18030ToUtf8(app.read("BatchList.txt")).substr(0, 64), "*" + std::string(63, '='));
    EXPECT_NE(r.err.find("sample was written to " + app.file("BatchList.txt")), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(app.file("out")));
    EXPECT_EQ(service.requestCount(), 0u) << "not even a sign-in";

    set(signInAnswer, "<r><Result>-6</Result></r>");
    EXPECT_EQ(cli({"batch", "--out", app.file("out")}).exit, 4) << "the list written before now runs";
}

// A UTF-8 list without a byte order mark is decoded as UTF-8, so the subject keeps its characters
// in the file name.
TEST_F(CliReportTest, BatchListInUtf8WithoutMarkIsReadAsUtf8) {
    app.write("list.txt", "3,风电\n");
    const TCliRun r = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(WellFormed(app.file("out/风电_Norix_主题报告_" + Today() + ".doc"))) << r.out;
}

// Repeated subjects on one day get " (2)" and " (3)" before the extension rather than overwriting.
TEST_F(CliReportTest, TheSameSubjectTwiceGivesTwoReports) {
    app.write("list.txt", "3,风电\n3,风电\n3,风电\n");
    const TCliRun r = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")});
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::string stem = app.file("out/风电_Norix_主题报告_" + Today());
    for (const std::string& path : {stem + ".doc", stem + " (2).doc", stem + " (3).doc"}) {
        EXPECT_TRUE(WellFormed(path)) << path;
        EXPECT_NE(r.out.find("\t" + path + "\n"), std::string::npos) << r.out;
    }
}

// Without --force an existing file is left as it is and the next free " (n)" name is used. With
// --force the given path itself is rewritten.
TEST_F(CliReportTest, AnExistingReportIsKeptUnlessForced) {
    const std::vector<std::string> args{"report", "--type", "3", "--topic", "风电", "--out"};
    const auto run = [&](const std::string& out, bool force = false) {
        std::vector<std::string> a = args;
        a.push_back(out);
        if (force) a.push_back("--force");
        return cli(a);
    };
    app.write("out/r.doc", "mine");
    const TCliRun second = run(app.file("out/r.doc"));
    EXPECT_EQ(second.exit, 0) << second.err;
    EXPECT_EQ(second.out, app.file("out/r (2).doc") + "\n");
    EXPECT_EQ(app.read("out/r.doc"), "mine");
    EXPECT_TRUE(WellFormed(app.file("out/r (2).doc")));
    EXPECT_EQ(run(app.file("out/r.doc")).out, app.file("out/r (3).doc") + "\n");

    const TCliRun forced = run(app.file("out/r.doc"), true);
    EXPECT_EQ(forced.exit, 0) << forced.err;
    EXPECT_EQ(forced.out, app.file("out/r.doc") + "\n");
    EXPECT_TRUE(WellFormed(app.file("out/r.doc")));
}

// A FIFO, a directory and a symlink to /dev/null are all refused with exit 1, with or without
// --force. The FIFO and symlink stay in place, and no request is sent.
TEST_F(CliReportTest, OnlyARegularFileIsEverWritten) {
    ASSERT_EQ(::mkfifo(app.file("out/pipe.doc").c_str(), 0600), 0);
    std::filesystem::create_directory(app.file("out/dir.doc"));
    std::filesystem::create_symlink("/dev/null", app.file("out/link.doc"));
    for (const char* name : {"out/pipe.doc", "out/dir.doc", "out/link.doc"})
        for (const bool force : {false, true}) {
            std::vector<std::string> a{"report", "--type", "3", "--topic", "x", "--out", app.file(name)};
            if (force) a.push_back("--force");
            const TCliRun r = cli(a);
            EXPECT_EQ(r.exit, 1) << name;
            EXPECT_EQ(r.out, "") << name;
            EXPECT_NE(r.err.find(app.file(name) + " is not a regular file"), std::string::npos) << r.err;
        }
    EXPECT_TRUE(std::filesystem::is_fifo(app.file("out/pipe.doc")));
    EXPECT_TRUE(std::filesystem::is_symlink(app.file("out/link.doc")));
    EXPECT_EQ(service.requestCount(), 0u) << "refused before signing in";
}

TEST_F(CliReportTest, FileNamesFollowTheReportKind) {
    // A single report's name: each of the 26 characters becomes "_".
    const TCliRun single = cli({"report", "--type", "3", "--topic", "x", "--out",
                                app.file("out/a!@#$%^&*[]<>{}=_+?,;':|\"\\z.doc")});
    EXPECT_EQ(single.exit, 0) << single.err;
    EXPECT_EQ(single.out, app.file("out/a_________________________z.doc") + "\n");
    // A batch subject loses \ / : * ? < > | and the double quote, and never makes a hidden file.
    app.write("list.txt", "3,\"a:b*c?d<e>f|g\"\"h\\i\"\n3,.\n3,..\n3,.x\n");
    std::filesystem::create_directories(app.file("names"));
    const TCliRun again = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("names")});
    EXPECT_EQ(again.exit, 0) << again.err;
    const std::string tail = "_Norix_主题报告_" + Today() + ".doc";
    for (const std::string& name : {"abcdefghi" + tail, "_" + tail, "__" + tail, "_x" + tail})
        EXPECT_TRUE(WellFormed(app.file("names/" + name))) << name << "\n" << again.out;
}

// 120 three-byte characters make 360 bytes of subject. The single file's name must stay at or
// under 244 bytes, remain valid UTF-8 and start with the subject.
TEST_F(CliReportTest, ALongChineseSubjectIsCutToWhatTheFileSystemTakes) {
    std::string subject;
    for (int i = 0; i < 120; ++i)
        subject += "风";
    app.write("list.txt", "3," + subject + "\n");
    const TCliRun r = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")});
    EXPECT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(app.file("out")), {}), 1);
    const std::string name = std::filesystem::directory_iterator(app.file("out"))->path().filename();
    EXPECT_LE(name.size(), 244u) << "room for the temporary name of the atomic write";
    EXPECT_TRUE(IsValidUtf8(name));
    EXPECT_EQ(name.rfind("风风风", 0), 0u);
}

// /proc cannot be written, so both commands exit with 1 before any request, the sign-in included.
TEST_F(CliReportTest, AnUnwritableTargetStopsBeforeAnyChapterIsFetched) {
    app.write("list.txt", "3,x\n");
    const TCliRun batch = cli({"batch", "--list", app.file("list.txt"), "--out", "/proc"});
    EXPECT_EQ(batch.exit, 1);
    EXPECT_NE(batch.err.find("cannot write into /proc"), std::string::npos) << batch.err;
    const TCliRun report = cli({"report", "--type", "3", "--topic", "x", "--out", "/proc/r.doc"});
    EXPECT_EQ(report.exit, 1);
    EXPECT_NE(report.err.find("cannot write into /proc"), std::string::npos) << report.err;
    EXPECT_EQ(service.requestCount(), 0u);
}

// The report exits with 1 with empty stdout. Stderr shows the syntax prompt and the service's
// reason joined by a space after the "norix-cli: " prefix, never as an empty catalogue.
TEST_F(CliReportTest, TheServicesCatalogueErrorReachesTheUser) {
    set(catalogue, "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error "
                   "code=\"syntax\">检索式语法错误：缺少右括号</Error>");
    const TCliRun report = cli({"report", "--type", "3", "--topic", "(风电", "--out", app.file("out/r.doc")});
    EXPECT_EQ(report.exit, 1);
    EXPECT_EQ(report.out, "");
    EXPECT_NE(report.err.find("norix-cli: 语法错误，请修改检索式！ 检索式语法错误：缺少右括号"),
              std::string::npos)
        << report.err;
    EXPECT_EQ(report.err.find("catalogue is empty"), std::string::npos) << report.err;
    // The same reason as plain text instead of the error document.
    set(catalogue, "检索式语法错误：缺少右括号");
    const TCliRun plain = cli({"report", "--type", "3", "--topic", "(风电", "--out", app.file("out/r.doc")});
    EXPECT_EQ(plain.exit, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_NE(plain.err.find("检索式语法错误：缺少右括号"), std::string::npos) << plain.err;
    EXPECT_EQ(plain.err.find("catalogue is empty"), std::string::npos) << plain.err;

    // In a batch the same refusal is a per-item "nothing generated" with the reason after "no
    // catalogue:", and the run exits with 3.
    app.write("list.txt", "3,(风电\n");
    const TCliRun batch = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")});
    EXPECT_EQ(batch.exit, 3);
    EXPECT_NE(batch.out.find("nothing generated\t主题报告"), std::string::npos) << batch.out;
    EXPECT_NE(batch.err.find("report 1 of 1: nothing generated: no catalogue: 检索式语法错误：缺少右括号"),
              std::string::npos)
        << batch.err;
}

// A missing template for the item is named by its full path.
TEST_F(CliReportTest, AMissingTemplateFolderOrTemplateIsNamed) {
    app.write("list.txt", "1,甲大学\n");
    const TCliRun noTemplate = cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")});
    EXPECT_EQ(noTemplate.exit, 3);
    EXPECT_NE(noTemplate.err.find("no template " + app.file("Template/htmlmodelOrg.doc")), std::string::npos)
        << noTemplate.err;

    // Without the Template folder the report exits with 1 and names the folder, before sign-in
    // adds any request.
    std::filesystem::remove_all(app.file("Template"));
    const size_t before = service.requestCount();
    const TCliRun noFolder = cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/r.doc")});
    EXPECT_EQ(noFolder.exit, 1);
    EXPECT_NE(noFolder.err.find("Template/"), std::string::npos) << noFolder.err;
    EXPECT_EQ(service.requestCount(), before) << "stopped before signing in";
}

// Stderr names the failed chapter and its reason. The document gets a placeholder line for that
// chapter and keeps the good one.
TEST_F(CliReportTest, AFailedChapterIsNamedWithItsReason) {
    set(catalogue, Catalogue({{"k1"}, {"bad"}}));
    app.write("Template/htmlmodelKey.doc", Template({"k1", "bad"}));
    const TCliRun r = cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/f.doc")});
    EXPECT_EQ(r.exit, 3);
    EXPECT_NE(r.err.find("chapter bad"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("could not be fetched: "), std::string::npos) << r.err;
    const std::string doc = app.read("out/f.doc");
    EXPECT_NE(doc.find("本章数据未能获取："), std::string::npos);
    EXPECT_NE(doc.find("<w:t>k1</w:t>"), std::string::npos);
}

// With IsShow/Debug set to 1, the batch writes log.txt in GB18030. It holds a line with the method
// name, the service's reason and a CRLF ending.
TEST_F(CliReportTest, DiagnosticModeWritesTheLog) {
    TSettings(app.file("system.ini")).write("IsShow", "Debug", "1");
    set(catalogue, "<Error code=\"syntax\">检索式语法错误</Error>");
    app.write("list.txt", "3,(x\n");
    EXPECT_EQ(cli({"batch", "--list", app.file("list.txt"), "--out", app.file("out")}).exit, 3);
    const std::string log = Gb18030ToUtf8(app.read("log.txt"));
    EXPECT_NE(log.find("]GetZtList:检索式语法错误\r\n"), std::string::npos) << log;
}

// Each case pairs a report type with an option that type does not take. Each exits with 2 and
// names the option with "does not apply", and none sends a request.
TEST_F(CliReportTest, OptionsThatDoNotApplyAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string refused;
    } cases[] = {
        {{"--type", "4", "--fund", "f", "--journals", "SC"}, "--journals"},
        {{"--type=fund", "--fund=f", "--exclude-ids=1"}, "--exclude-ids"},
        {{"--type", "5", "--discipline", "TP3", "--topic", "t"}, "--topic"},
        {{"--type", "discipline", "--discipline", "TP3", "--org", "o"}, "--org"},
        {{"--type", "2", "--person", "p", "--recommended", "no"}, "--recommended no"},
        {{"--type", "6", "--org", "o", "--fund", "f"}, "--fund"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"report", "--out", app.file("out/r.doc")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TCliRun r = cli(args);
        EXPECT_EQ(r.exit, 2) << c.refused;
        EXPECT_NE(r.err.find(c.refused + " does not apply"), std::string::npos) << r.err;
    }
    EXPECT_EQ(service.requestCount(), 0u);
    // Types given by name and options given as --name=value are accepted alike.
    const TCliRun byName = cli({"report", "--type=topic", "--topic=风电", "--out=" + app.file("out/n.doc")});
    EXPECT_EQ(byName.exit, 0) << byName.err;
    EXPECT_TRUE(WellFormed(app.file("out/n.doc")));
}

// The two progress lines count reports out of 2. The final line must read "2/2 chapters" ending in
// CRLF, and no third report line may appear.
TEST_F(CliReportTest, BatchProgressCountsReportsOnATerminal) {
    app.write("list.txt", "3,a\n3,b\n");
    const TCliRun r =
        RunCli(NORIX_CLI_PATH, app.path(),
               {"batch", "--list", app.file("list.txt"), "--out", app.file("out")}, {"", {}, true});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("report 1 of 2: ["), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("report 2 of 2: ["), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("report 3 of"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2/2 chapters\r\n"), std::string::npos) << "ends at the real count: " << r.out;
}

} // namespace
