// Every framed window as a keyboard and screen-reader user meets it: where
// focus starts, where Tab leads (never trapped, never into hidden controls,
// the close picture last), what each stop is called, and Esc.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <memory>

#include "GuiFixture.h"
#include "account/ui/FeedbackForm.h"
#include "account/ui/LoginForm.h"
#include "account/ui/RegisterForm.h"
#include "account/ui/UserInfoForm.h"
#include "analysis/ui/KeyWordPushFRM.h"
#include "analysis/ui/WordCountFRM.h"
#include "navigation/SimilarOrgsChoice.h"
#include "navigation/ui/NavigateForm2.h"
#include "navigation/ui/SelectSimilarForm.h"
#include "report/NavigationKind.h"
#include "settings/ui/AboutFRM.h"
#include "settings/ui/BackgroundFRM.h"
#include "settings/ui/DataSourceFRM.h"
#include "settings/ui/SystemSetupFRM.h"

namespace norix::test {

namespace {

// A window under test with what it needs to live.
struct TOpened {
    TGuiFixture f;
    std::unique_ptr<TSimilarOrgsChoice> choice;
    std::unique_ptr<QDialog> window;
};

std::unique_ptr<TOpened> Open(const QString& kind) {
    auto o = std::make_unique<TOpened>();
    TAppContext& c = *o->f.ctx;
    if (kind == "login") o->window = std::make_unique<TLoginForm>(c);
    if (kind == "settings") o->window = std::make_unique<TSystemSetupFRM>(c);
    if (kind == "skins") o->window = std::make_unique<TBackgroundFRM>(c);
    if (kind == "data sources") o->window = std::make_unique<TDataSourceFRM>(c);
    if (kind == "about") o->window = std::make_unique<TAboutFRM>(c);
    if (kind == "sign-up") o->window = std::make_unique<TRegisterForm>(c);
    if (kind == "my account") o->window = std::make_unique<TuserInfoForm>(c);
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
        o->choice = std::make_unique<TSimilarOrgsChoice>(
            TSimilarMode::Similar, std::vector<std::string>{"清华大学", "清华大学医学院"}, o->f.notifier);
        o->window = std::make_unique<TselectSimilarForm>(c, *o->choice);
    }
    if (!o->window) qFatal("no window %s", qPrintable(kind));
    o->window->show();
    o->window->activateWindow();
    if (!QTest::qWaitForWindowActive(o->window.get())) qFatal("%s never became active", qPrintable(kind));
    return o;
}

QString Spoken(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QString Described(QWidget* w) {
    return QString("%1 \"%2\"").arg(w ? w->objectName() : "nothing", w ? Spoken(w) : "");
}

// The stops Tab makes from the focused control until focus comes back to it (at most 80).
QList<QWidget*> TabStops(QWidget* window) {
    QList<QWidget*> stops;
    QWidget* start = QApplication::focusWidget();
    QWidget* at = start;
    for (int i = 0; i < 80 && at; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (next == at || !next || next->window() != window) {
            stops << nullptr; // trapped, or focus left the window
            break;
        }
        if (next == start) break;
        stops << next;
        at = next;
    }
    return stops;
}

// Where Tab goes first in `window` by Qt's own focus chain.
QWidget* FirstStop(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
            return w;
    return nullptr;
}

void AddWindows(const QList<std::pair<const char*, const char*>>& rows) {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("first");
    for (const auto& [kind, first] : rows)
        QTest::newRow(kind) << kind << first;
}

void AllWindows() {
    AddWindows({{"login", "userNameEdit"},
                {"settings", "autoLoginRadio"},
                {"skins", "skin0Button"},
                {"data sources", "sourcesList"},
                {"about", "siteLinkButton"},
                {"sign-up", "unitNameEdit"},
                {"my account", "valueEdit0"},
                {"feedback", "topicCheckBox0"},
                {"keyword push", "dontShowCheckBox"},
                {"navigation", "keywordLineEdit"},
                {"statistics", "expressionRadio1"},
                {"similar organizations", "candidateList"}});
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void opensWithFocusOnItsFirstField_data() { AllWindows(); }
    void opensWithFocusOnItsFirstField() {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        auto o = Open(kind);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused && focused->objectName() == first, qPrintable(Described(focused)));
    }

    void tabVisitsEveryControlAndTheClosePictureLast_data() { AllWindows(); }
    void tabVisitsEveryControlAndTheClosePictureLast() {
        QFETCH(QString, kind);
        auto o = Open(kind);
        const QList<QWidget*> stops = TabStops(o->window.get());
        QStringList seen;
        for (QWidget* w : stops)
            seen << Described(w);
        const QString all = seen.join(", ");
        QVERIFY2(!stops.isEmpty() && !stops.contains(nullptr), qPrintable("trapped: " + all));
        // The cycle read from the window's first stop ends on the close picture.
        QList<QWidget*> cycle = stops;
        cycle.prepend(QApplication::focusWidget());
        const qsizetype close = cycle.indexOf(o->window->findChild<QWidget*>("closeButton"));
        QVERIFY2(close >= 0, qPrintable("the close picture is never reached: " + all));
        QVERIFY2(cycle[(close + 1) % cycle.size()] == FirstStop(o->window.get()),
                 qPrintable(Described(FirstStop(o->window.get())) + " first, but " + all));
        QCOMPARE(Spoken(cycle[close]), QString("关闭"));
        for (QWidget* w : stops) {
            QVERIFY2(!w->visibleRegion().isEmpty(), qPrintable("hidden stop " + Described(w) + " in " + all));
            QVERIFY2(!Spoken(w).trimmed().isEmpty(),
                     qPrintable("unnamed stop " + Described(w) + " in " + all));
        }
    }

    void escapeClosesAsTheClosePictureDoes_data() { AllWindows(); }
    void escapeClosesAsTheClosePictureDoes() {
        QFETCH(QString, kind);
        auto o = Open(kind);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!o->window->isVisible());
        QCOMPARE(o->window->result(), int(QDialog::Rejected));
    }
};

} // namespace norix::test

QTEST_MAIN(norix::test::KeyboardTest)
#include "KeyboardTest.moc"
