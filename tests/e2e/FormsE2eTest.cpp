// The report forms as a user drives them, against norix-server over a small demo
// store: an organization and a discipline report typed into their forms, generated
// with the dialogs around the forms accepting, are written whole where the user
// chose.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "ReportFormsFakeDialogs.h"
#include "TempDir.h"
#include "app/MainLoop.h"
#include "app/Settings.h"
#include "report/ReportForms.h"
#include "report/ReportInputPage.h"
#include "report/ReportRun.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/RequestLayer.h"
#include "service/UserService.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace norix;
using namespace norix::test;
using F = TFormField;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::string command;
    for (const std::string& a : args)
        command += "'" + a + "' ";
    FILE* p = popen((command + ">/dev/null 2>&1").c_str(), "w");
    if (!p) return -1;
    fputs(input.c_str(), p);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// norix-server over a 2000-record demo store, on a port of its own choosing.
class TFormsServer : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string server = NORIX_SERVER_PATH, data = m_dir.file("data");
        ASSERT_EQ(Run({server, "init", "--data", data, "--demo", "--records", "2000", "--seed", "3"}), 0);
        ASSERT_EQ(Run({server, "user", "add", "demo", "--data", data}, "geheim\n"), 0);
        const std::string log = m_dir.file("server.log");
        std::vector<std::string> args{server, "serve", "--data", data, "--listen", "127.0.0.1:0"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        ASSERT_EQ(posix_spawn(&m_pid, server.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        // The server prints the address it listens on.
        for (int attempt = 0; attempt < 400 && base.empty(); ++attempt) {
            const std::string text = ReadFile(log);
            const size_t at = text.find("http://127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                const size_t end = text.find_first_of("/ \r\n", at + 17);
                base = text.substr(at, end - at) + "/mds/";
            }
            if (base.empty()) usleep(50000);
        }
        ASSERT_FALSE(base.empty()) << ReadFile(log);
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::string base;

private:
    TTempDir m_dir;
    pid_t m_pid = -1;
};

TFormsServer* g_server = nullptr;
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(g_server = new TFormsServer);

/// The client's report page on a fresh application folder, signed in to the server.
class FormsEndToEnd : public ::testing::Test {
protected:
    FormsEndToEnd() {
        fs::create_directories(dir.file("Resources"));
        fs::create_directories(dir.file("out"));
        const fs::path resources = fs::path(NORIX_SOURCE_DIR) / "resources";
        fs::copy(resources / "Template", dir.file("Template"), fs::copy_options::recursive);
        fs::copy_file(resources / "Resources/czlym.htm", dir.file("Resources/czlym.htm"));
        layer.setBaseAddress(g_server->base);
        forms.setDialogs(dialogs);
    }

    /// The most frequent organization of the store's journal articles.
    std::string topOrganization() const {
        pugi::xml_document doc;
        doc.load_string(layer
                            .dataInterfaceCall("GetEsFacets", {{"indexName", "ov_mds_chn_qikan"},
                                                               {"queryString", "YEAR:[1900 TO 2100]"},
                                                               {"facets", "FORGC"},
                                                               {"size", "1"}})
                            .answer.c_str());
        return doc.document_element().child("FORGC").child("Item").child_value("Name");
    }

    /// Presses the generate button of `tab` with `subject` in `field`, saving to `name`;
    /// returns the written document.
    std::string generate(int tab, F field, const std::string& subject, const std::string& name) {
        page.setTab(tab);
        page.CXClassTabChange();
        page.fieldEntered(field);
        page.setText(field, subject);
        files.answer(dir.file("out/" + name));
        forms.RZB_Now_ReportClick();
        EXPECT_EQ(run.RunState(), rsRunning) << "no chapter was started";
        EXPECT_TRUE(loop.runUntilFor([&] { return run.RunState() == rsDone && !run.busy(); }, 180000));
        EXPECT_EQ(run.lastReportPath(), dir.file("out/" + name));
        EXPECT_GT(run.rows().size(), 1u);
        for (const TProgressRow& row : run.rows())
            EXPECT_EQ(row.Status, "【完成】") << row.KeyName;
        return ReadFile(dir.file("out/" + name));
    }

    TTempDir dir;
    TSettings settings{dir.file("system.ini")};
    TRequestLayer layer;
    TRecordingNotifier notifier;
    TDiagLog log{dir.path(), 0};
    TDataInterface data{layer, notifier, log};
    TUserService users{layer, notifier};
    TQueueLoop loop;
    TReportRun run{dir.path(), settings, layer, data, users, notifier, log, loop};
    TReportInputPage page{2026};
    TRecordingFileDialogs files;
    TScriptedFormDialogs dialogs;
    TReportForms forms{page, run, notifier, files, log};
};

void ExpectWholeDocument(const std::string& text, const std::string& subject) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text.substr(0, 300);
    EXPECT_STREQ(doc.document_element().name(), "w:wordDocument");
    EXPECT_EQ(text.find("{#"), std::string::npos) << "a placeholder is left";
    EXPECT_NE(text.find(subject), std::string::npos) << "the subject is not in the report";
}

TEST_F(FormsEndToEnd, OrganizationAndDisciplineReportsFromTheForms) {
    ASSERT_GT(users.signIn("demo", "geheim"), 0);
    const std::string org = topOrganization();
    ASSERT_FALSE(org.empty());

    const std::string orgReport = generate(ftOrganization, F::JgName1, org, "org.doc");
    ExpectWholeDocument(orgReport, org);
    ASSERT_EQ(dialogs.statisticsAsked.size(), 1u);
    EXPECT_EQ(dialogs.statisticsAsked[0].subject, org);
    EXPECT_EQ(forms.currentRequest().JgName, org);

    const std::string xkReport = generate(ftDiscipline, F::XkName5, "TP", "xk.doc");
    ExpectWholeDocument(xkReport, "TP");
    EXPECT_EQ(dialogs.statisticsAsked.size(), 1u); // a discipline report asks no statistics

    EXPECT_EQ(notifier.texts("open"),
              (std::vector<std::string>{dir.file("out/org.doc"), dir.file("out/xk.doc")}));
    EXPECT_TRUE(notifier.texts("error").empty());
    EXPECT_TRUE(notifier.texts("message").empty());
}

} // namespace
