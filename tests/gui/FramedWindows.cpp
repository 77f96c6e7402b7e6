/*
 * Builds one of the framed windows listed by FramedWindowKinds on a fresh fixture, shows it and
 * waits until it is the active window. OpenWindow matches the kind name against a chain of tests.
 * It gives "my account" a signed-in user first, and "similar organizations" a choice object kept
 * in the same holder. An unknown kind, or a window that never activates, stops the whole run with
 * qFatal. The returned TOpenedWindow keeps the fixture, the window and any choice together.
 */
#include "FramedWindows.h"

#include <QTest>

#include "account/ui/FeedbackForm.h"
#include "account/ui/LoginForm.h"
#include "account/ui/RegisterForm.h"
#include "account/ui/UserInfoForm.h"
#include "analysis/ui/KeyWordPushFRM.h"
#include "analysis/ui/WordCountFRM.h"
#include "navigation/ui/NavigateForm2.h"
#include "navigation/ui/SelectSimilarForm.h"
#include "report/NavigationKind.h"
#include "service/UserService.h"
#include "settings/ui/AboutFRM.h"
#include "settings/ui/BackgroundFRM.h"
#include "settings/ui/DataSourceFRM.h"
#include "settings/ui/SystemSetupFRM.h"

namespace norix::test {

namespace {

void SignIn(TAppContext& c) {
    // Sets the fields the my account grid shows, so its rows are filled.
    TUserRecord& u = c.users().user();
    u.uid = 17;
    u.unitname = "测试大学";
    u.unitadd = "海淀路1号";
    u.unitcode = "100080";
    u.displayName = "王五";
    u.telcode = "010-1";
    u.linkmail = "wang@example.com";
    u.regdate = "2020-01-02";
}

} // namespace

// Each name must match a branch in OpenWindow, or opening it ends the run.
QStringList FramedWindowKinds() {
    return {"login",      "settings", "skins",        "data sources", "about",      "sign-up",
            "my account", "feedback", "keyword push", "navigation",   "statistics", "similar organizations"};
}

std::unique_ptr<TOpenedWindow> OpenWindow(const QString& kind) {
    auto o = std::make_unique<TOpenedWindow>();
    // The window uses the context of the holder's own fixture.
    TAppContext& c = *o->f.ctx;
    if (kind == "login") o->window = std::make_unique<TLoginForm>(c);
    if (kind == "settings") o->window = std::make_unique<TSystemSetupFRM>(c);
    if (kind == "skins") o->window = std::make_unique<TBackgroundFRM>(c);
    if (kind == "data sources") o->window = std::make_unique<TDataSourceFRM>(c);
    if (kind == "about") o->window = std::make_unique<TAboutFRM>(c);
    if (kind == "sign-up") o->window = std::make_unique<TRegisterForm>(c);
    if (kind == "my account") {
        SignIn(c);
        o->window = std::make_unique<TuserInfoForm>(c);
    }
    if (kind == "feedback") o->window = std::make_unique<TfeedbackForm>(c);
    if (kind == "keyword push")
        o->window =
            std::make_unique<TKeyWordPushFRM>(c, "数据挖掘", TKeywordPushForm{"TITLE,KEYWORD", "", ""});
    if (kind == "navigation")
        o->window = std::make_unique<TNavigateForm2>(c, nkOrganization, "清华大学", "清华大学");
    if (kind == "statistics") {
        TStatisticsRequest r;
        r.chapterKey = "k2.1.1", r.subject = "数据挖掘";
        o->window = std::make_unique<TWordCountFRM>(c, r);
    }
    if (kind == "similar organizations") {
        // The choice is kept in the holder rather than a local, so it lasts as long as the holder.
        o->choice = std::make_unique<TSimilarOrgsChoice>(
            TSimilarMode::Similar, std::vector<std::string>{"清华大学", "清华大学医学院"}, o->f.notifier);
        o->window = std::make_unique<TselectSimilarForm>(c, *o->choice);
    }
    // qFatal aborts the process, so a misspelt kind cannot pass silently.
    if (!o->window) qFatal("no window %s", qPrintable(kind));
    o->window->show();
    o->window->activateWindow();
    // Waits for activation so that callers get a window already holding focus.
    if (!QTest::qWaitForWindowActive(o->window.get())) qFatal("%s never became active", qPrintable(kind));
    return o;
}

} // namespace norix::test
