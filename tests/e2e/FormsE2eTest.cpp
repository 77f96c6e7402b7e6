// The report forms as a user drives them, against norix-server over a small demo
// store: an organization and a discipline report typed into their forms, generated
// with the dialogs around the forms accepting, are written whole where the user
// chose.

#include <gtest/gtest.h>

#include <filesystem>

#include "E2eSupport.h"
#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "ReportFormsFakeDialogs.h"
#include "TempDir.h"
#include "base/MainLoop.h"
#include "base/Settings.h"
#include "base/TaskPool.h"
#include "report/ReportForms.h"
#include "report/ReportInputPage.h"
#include "report/ReportRun.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
#include "service/RequestLayer.h"
#include "service/UserService.h"

namespace {

namespace fs = std::filesystem;
using namespace norix;
using namespace norix::test;
using F = TFormField;

/// norix-server over a 2000-record demo store.
TE2eServer* g_server = nullptr;
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(g_server = new TE2eServer(2000, 3));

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

    /// Presses the generate button of `tab` with `subject` in `field`, saving to `name`;
    /// returns the written document.
    std::string generate(int tab, F field, const std::string& subject, const std::string& name) {
        page.setTab(tab);
        page.resetForms();
        page.fieldEntered(field);
        page.setText(field, subject);
        files.answer(dir.file("out/" + name));
        forms.generateReport();
        EXPECT_EQ(run.RunState(), rsRunning) << "no chapter was started";
        EXPECT_TRUE(loop.runUntilFor([&] { return run.RunState() == rsDone && !run.busy(); }, 180000));
        EXPECT_EQ(run.lastReportPath(), dir.file("out/" + name));
        EXPECT_GT(run.rows().size(), 1u);
        for (const TProgressRow& row : run.rows())
            EXPECT_EQ(row.Status, TRowStatus::Finished) << row.KeyName;
        return ReadWholeFile(dir.file("out/" + name));
    }

    TTempDir dir;
    TSettings settings{dir.file("system.ini")};
    TRequestLayer layer;
    TRecordingNotifier notifier;
    TDiagLog log{dir.path(), 0};
    TErrorReporter errors{notifier, log};
    TDataInterface data{layer, log};
    TUserService users{layer, notifier};
    TQueueLoop loop;
    TTaskPool pool;
    TReportRun run{dir.path(), settings, layer, data, users, notifier, errors, log, loop, pool};
    TReportInputPage page{2026};
    TRecordingFileDialogs files;
    TScriptedFormDialogs dialogs;
    TReportForms forms{page, run, notifier, files, log};
};

TEST_F(FormsEndToEnd, OrganizationAndDisciplineReportsFromTheForms) {
    ASSERT_EQ(users.signIn("demo", "geheim"), TSignIn::SignedIn);
    const std::string org = TopFacetValue(layer, "ov_mds_chn_qikan", "FORGC");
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
