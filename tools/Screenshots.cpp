// norix-screenshots: renders every window of the desktop program offscreen to
// PNG files, with content from a running service, for review.
//   norix-screenshots OUT_DIR     (application folder from NORIX_HOME)

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <iostream>

#include "account/ui/LoginForm.h"
#include "app/LoaderLogic.h"
#include "app/ui/HintInfoFRM.h"
#include "app/ui/LoadForm.h"
#include "app/ui/MainForm.h"
#include "report/ReportRun.h"
#include "report/ui/BatchListFRM.h"
#include "service/AppContext.h"
#include "service/Startup.h"
#include "settings/ui/AboutFRM.h"
#include "settings/ui/BackgroundFRM.h"
#include "settings/ui/DataSourceFRM.h"
#include "settings/ui/FrmProxy.h"
#include "settings/ui/SystemSetupFRM.h"
#include "tools/Shots.h"
#include "uikit/QtFileDialogs.h"
#include "uikit/QtNotifier.h"
#include "uikit/QtPoster.h"
#include "uikit/QtRunner.h"

#include <map>

using namespace norix;

namespace {

// Both are set or read by Save; g_out is assigned in main before any shot is taken.
QString g_out;
int g_count = 0;

std::map<std::string, std::function<void(TShotEnv&)>>& Registered() {
    // A function-local static, so registrations made by other files' static initializers find the
    // map built; std::map runs shots in key order, so "20-forms" comes before "30-account".
    static std::map<std::string, std::function<void(TShotEnv&)>> shots;
    return shots;
}

} // namespace

namespace norix {

// Showing and processing pending events lets layout and painting finish before grab; a failed
// write is reported and the run goes on.
void Save(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    const QString file = g_out + "/" + name + ".png";
    if (w.grab().save(file)) {
        ++g_count;
        std::cout << file.toStdString() << "\n";
    } else {
        std::cerr << "norix-screenshots: cannot write " << file.toStdString() << "\n";
    }
}

void Wait(const std::function<bool()>& done, int ms) {
    // Checks done every 20 ms while pumping events, for about ms at most, and does not report a
    // timeout, so callers save whatever is shown; a predicate returning false makes a plain delay.
    for (int waited = 0; !done() && waited < ms; waited += 20) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

bool RegisterShots(const char* name, std::function<void(TShotEnv&)> shoot) {
    // A second registration under the same name replaces the first.
    Registered()[name] = std::move(shoot);
    return true;
}

void RunRegisteredShots(TShotEnv& env) {
    for (auto& [name, shoot] : Registered())
        shoot(env);
}

} // namespace norix

namespace {

// Boxes are drawn, not shown: a screenshot cannot answer them.
class TSilentNotifier : public TQtNotifier {
public:
    void notice(const std::string&) override {}
    void message(const std::string&) override {}
    // Questions are answered Ok and ask answers Cancel, so code waiting on a box continues without
    // one being shown.
    Answer question(const std::string&) override { return Answer::Ok; }
    void error(const std::string& text) override { std::cerr << "error box: " << text << "\n"; }
    bool openExternal(const std::string&) override { return true; }
    Answer ask(const std::string&, const std::string&, bool) override { return Answer::Cancel; }
};

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists so the web engine reads it at startup.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Norix");
    if (argc < 2) {
        std::cerr << "usage: norix-screenshots OUT_DIR\n";
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    const std::string appDir = DefaultApplicationDirectory();
    const TStartupValues values = ReadStartupValues(appDir);
    TSilentNotifier notifier;
    TQtFileDialogs dialogs;
    TQtPoster poster;
    TQtRunner runner;
    TAppContext ctx(values.appDir, values.diagnosticMode, values.baseAddress, notifier, dialogs, poster,
                    runner);

    {
        TLoadForm loader(ctx, "");
        loader.caption("获取相关Url资源...");
        Save(loader, "01-loader");
        // The loader is saved before run, so the shot shows the caption set above.
        TLoaderLogic(ctx, loader, "").run();
    }
    {
        TLoginForm login(ctx);
        Save(login, "02-login");
    }
    // Signs in only when ipSignIn returns a value, using the names it carries.
    auto ip = ctx.users().ipSignIn();
    if (ip) ctx.users().signIn(ip->userName, ip->userPass);

    TMainForm main(ctx);
    main.move(0, 0);
    const char* pages[] = {"03-main-home", "04-main-report-types"};
    for (int tag = 0; tag < 2; ++tag) {
        main.navigate(tag);
        Save(main, pages[tag]);
    }
    main.navigate(4);
    Save(main, "05-main-follows");
    main.reportIconClicked(2);
    Save(main, "06-main-report-input");
    main.reportIconClicked(0);
    Save(main, "07-main-recommendation");

    TBatchListFRM& batch = main.batchWindow();
    Save(batch, "08-batch-window");
    batch.logic().start();
    main.reportIconClicked(2);
    // Up to 60 s for the run to turn busy, then up to 5 minutes for bsDone; on timeout each shot
    // is taken anyway.
    Wait([&] { return main.run().busy(); }, 60000);
    Save(main, "09-main-progress-running");
    Wait([&] { return main.run().BatchState() == bsDone; }, 300000);
    Save(main, "10-main-progress-done");
    Save(batch, "11-batch-window-done");
    batch.hide();

    THintInfoFRM hint(QString::fromStdString(ctx.baseAddress() + "ad/index.html"));
    hint.show();
    // A fixed 3 s of event pumping so the page can load before the grab.
    Wait([] { return false; }, 3000);
    Save(hint, "12-notice-popup");

    {
        TSystemSetupFRM setup(ctx);
        Save(setup, "14-settings");
        TFrmProxy proxy(ctx);
        proxy.prefill("proxy.example", 8080);
        Save(proxy, "15-proxy");
        TBackgroundFRM skins(ctx);
        Save(skins, "16-skins");
        TDataSourceFRM sources(ctx);
        sources.load();
        Save(sources, "17-data-sources");
        TAboutFRM about(ctx);
        Save(about, "18-about");
    }

    QMessageBox box(QMessageBox::Question, "报告正在生成", "报告正在生成,\r\n是否强制退出!", QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText("确定");
    box.addButton("取消", QMessageBox::RejectRole);
    Save(box, "13-question-box");

    // Registered shots run last, sharing the signed-in context and this main window.
    TShotEnv env{ctx, main};
    RunRegisteredShots(env);

    std::cout << g_count << " screenshots in " << g_out.toStdString() << "\n";
    return 0;
}
