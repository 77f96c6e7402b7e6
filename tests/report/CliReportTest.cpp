// norix-cli batch and report against the loopback service, run as scripts run them.
#include <gtest/gtest.h>

#include <mutex>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>

#include "CliRunner.h"
#include "ReportFixture.h"
#include "service/Text.h"

using namespace norix;
using namespace norix::test;

namespace {

bool WellFormed(const std::string& path) {
    pugi::xml_document doc;
    return doc.load_file(path.c_str()) && std::string(doc.document_element().name()) == "w:wordDocument";
}

class CliReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSettings(app.file("system.ini")).write("ConnectionURL", "interfaceURLStr", service.baseUrl());
        std::filesystem::create_directories(app.file("Template"));
        std::filesystem::create_directories(app.file("out"));
        app.write("Template/htmlmodelKey.doc", Template({"0.1", "0.3", "k1", "k2"}));
        app.write("Template/htmlmodelKey1.doc", Template({"k1"}));
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) {
            return TReply::Ok(r.query == "cmd=Get_NorixDir" ? get(catalogue) : "0");
        });
        service.on("DataFactory.ashx", [](const TRecordedRequest& r) {
            const std::string key = Field(DecodeForm(r.body), "key");
            if (key == "bad") return TReply::CloseConnection();
            return TReply::Ok("<w:p><w:r><w:t>" + key + "</w:t></w:r></w:p>");
        });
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
    std::string signInAnswer = "<r><Result>1</Result><uid>17</uid><regid>5</regid></r>";
    TTestService service;
    TTempDir app;
};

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
            EXPECT_EQ(Field(f, "UserFixedField"), "TITLE,KEYWORD");
            EXPECT_EQ(Field(f, "ToChinese"), "0");
        }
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

    const TCliRun other = cli(
        {"report", "--type", "3", "--topic", "x", "--recommended", "no", "--out", app.file("out/one.doc")});
    EXPECT_EQ(other.exit, 0) << other.err;
    EXPECT_EQ(app.read("out/one.doc").find("bad"), std::string::npos) << "htmlmodelKey1.doc names k1 only";

    set(catalogue, "no catalogue");
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/n.doc")}).exit, 3);
    EXPECT_FALSE(std::filesystem::exists(app.file("out/n.doc")));

    set(signInAnswer, "<r><Result>-6</Result></r>");
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/s.doc")}).exit, 4);
    set(signInAnswer, "");
    EXPECT_EQ(cli({"report", "--type", "3", "--topic", "x", "--out", app.file("out/s.doc")}).exit, 4);
}

TEST_F(CliReportTest, BatchRunsTheListIntoTheFolder) {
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
    const std::string first = app.file("out/风电_某所_Norix_主题报告_" + day + ".doc");
    EXPECT_NE(r.out.find("generated\t主题报告\t\"风电\",\"\",\"\",某所\t" + first + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("nothing generated\t机构报告\t\"甲大学\",\"\",\"\",\"\",\t\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(WellFormed(first));
    EXPECT_TRUE(WellFormed(app.file("out/水电_Norix_主题报告_" + day + ".doc")));

    app.write("good.txt", "3,a\r\n3,b");
    const TCliRun good = cli({"batch", "--list", app.file("good.txt"), "--out", app.file("out")});
    EXPECT_EQ(good.exit, 0) << good.err;
}

TEST_F(CliReportTest, BatchDefaultsAndErrors) {
    EXPECT_EQ(cli({"batch", "--list", app.file("list.txt")}).exit, 2);
    EXPECT_EQ(cli({"batch", "--out", app.file("no/such")}).exit, 1);
    const TCliRun r = cli({"batch", "--out", app.file("out")});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Gb18030ToUtf8(app.read("BatchList.txt")).substr(0, 64), "*" + std::string(63, '='));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') >= 3, true) << r.out;

    set(signInAnswer, "<r><Result>-6</Result></r>");
    EXPECT_EQ(cli({"batch", "--out", app.file("out")}).exit, 4);
}

} // namespace
