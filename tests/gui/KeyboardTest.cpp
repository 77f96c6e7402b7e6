// Every framed window as a keyboard and screen-reader user meets it: where
// focus starts, where Tab leads (never trapped, never into hidden controls,
// the close picture last), what each stop is called, and Esc.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <memory>

#include "FramedWindows.h"
#include "GuiFixture.h"
#include "app/ui/MainForm.h"
#include "report/ui/ReportInputPageView.h"
#include "uikit/WebPage.h"

namespace norix::test {

namespace {

// The name a screen reader would announce; empty when Qt has no accessible interface for the
// widget.
QString Spoken(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QString Described(QWidget* w) {
    // For example a button named closeButton and spoken "关闭" reads closeButton "关闭"; a null widget
    // reads nothing "".
    return QString("%1 \"%2\"").arg(w ? w->objectName() : "nothing", w ? Spoken(w) : "");
}

// The stops Tab makes from the focused control until focus comes back to it (at most 80).
QList<QWidget*> TabStops(QWidget* window) {
    QList<QWidget*> stops;
    // The walk starts at whatever holds focus; with no focus widget the loop never runs and the
    // empty list is later reported as trapped.
    QWidget* start = QApplication::focusWidget();
    QWidget* at = start;
    // The 80-press cap ends the walk even if Tab never returns to the start.
    for (int i = 0; i < 80 && at; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        // A Tab that leaves focus where it was, clears it, or moves it to another window ends the
        // walk with a null marker.
        if (next == at || !next || next->window() != window) {
            stops << nullptr; // trapped, or focus left the window
            break;
        }
        // Back at the start the cycle is complete; the start itself is never added to the list.
        if (next == start) break;
        stops << next;
        at = next;
    }
    return stops;
}

// Where Tab goes first in `window` by Qt's own focus chain.
QWidget* FirstStop(QWidget* window) {
    // Follows Qt's focus chain from the window itself, skipping widgets without Tab focus, hidden
    // or disabled ones and those passing focus to a proxy; reaching the window again means there
    // is no stop.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
            return w;
    return nullptr;
}

void AddWindows(const QList<std::pair<const char*, const char*>>& rows) {
    // One row per window, named by its kind, with the object name of the control that must hold
    // focus once it opens.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("first");
    for (const auto& [kind, first] : rows)
        QTest::newRow(kind) << kind << first;
}

void AllWindows() {
    // The kinds are passed to OpenWindow as they stand, so each must be one FramedWindowKinds
    // lists.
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

// Every Tab stop of `stops` shows on screen and has a name; an empty text when so.
QString HiddenOrUnnamed(const QList<QWidget*>& stops) {
    // Every stop is described up front so that each failure message lists the whole Tab order.
    QStringList seen;
    for (QWidget* w : stops)
        seen << Described(w);
    const QString all = seen.join(", ");
    // An empty list means Tab had nowhere to go; a null entry marks a trap or focus leaving the
    // window.
    if (stops.isEmpty() || stops.contains(nullptr)) return "trapped: " + all;
    for (QWidget* w : stops) {
        // A widget can be visible in Qt's sense and still show nothing, for example when its
        // parent clips it entirely; an empty visible region counts as hidden.
        if (w->visibleRegion().isEmpty()) return "hidden stop " + Described(w) + " in " + all;
        if (!w->isEnabled()) return "disabled stop " + Described(w) + " in " + all;
        if (Spoken(w).trimmed().isEmpty()) return "unnamed stop " + Described(w) + " in " + all;
    }
    return {};
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    // Accessibility is switched on before any window opens, so that the interfaces Spoken queries
    // carry names.
    void initTestCase() { QAccessible::setActive(true); }

    void opensWithFocusOnItsFirstField_data() { AllWindows(); }
    void opensWithFocusOnItsFirstField() {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        // The returned object owns the fixture and the window, so both live until the end of the
        // test function.
        auto o = OpenWindow(kind);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused && focused->objectName() == first, qPrintable(Described(focused)));
    }

    void tabVisitsEveryControlAndTheClosePictureLast_data() { AllWindows(); }
    void tabVisitsEveryControlAndTheClosePictureLast() {
        QFETCH(QString, kind);
        auto o = OpenWindow(kind);
        const QList<QWidget*> stops = TabStops(o->window.get());
        const QString fault = HiddenOrUnnamed(stops);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QStringList seen;
        for (QWidget* w : stops)
            seen << Described(w);
        const QString all = seen.join(", ");
        // The cycle read from the window's first stop ends on the close picture.
        QList<QWidget*> cycle = stops;
        // TabStops leaves out the control it started from, so it is put at the front to give the
        // full cycle.
        cycle.prepend(QApplication::focusWidget());
        const qsizetype close = cycle.indexOf(o->window->findChild<QWidget*>("closeButton"));
        QVERIFY2(close >= 0, qPrintable("the close picture is never reached: " + all));
        // The stop after the close picture, wrapping round, must be the window's first stop: with
        // cycle [a, b, closeButton], close is 2 and (2 + 1) % 3 is 0, which gives a.
        QVERIFY2(cycle[(close + 1) % cycle.size()] == FirstStop(o->window.get()),
                 qPrintable(Described(FirstStop(o->window.get())) + " first, but " + all));
        // The close picture is spoken as "关闭".
        QCOMPARE(Spoken(cycle[close]), QString("关闭"));
    }

    // The main window's pages, each report form collapsed and expanded: Tab goes round what shows.
    void mainWindowTabsOnlyThroughWhatShows_data() {
        // Columns: the page to show, the report form to select or -1 for none, whether to expand
        // it, and the object name of a control Tab must reach.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("reached");
        QTest::newRow("home") << int(mpHome) << -1 << false << "home0Button";
        QTest::newRow("report types") << int(mpReportTypes) << -1 << false << "reportType5Button";
        QTest::newRow("follows") << int(mpFollows) << -1 << false << "removeButton";
        QTest::newRow("recommendation") << int(mpRecommend) << -1 << false << "formMethodButton";
        const char* primary[] = {"JgName1Edit", "RwName2Edit", "ZtName3Edit",
                                 "JjName4Edit", "XkName5Edit", "ZtName6Edit"};
        // All six forms are checked collapsed, forms 0 to 3 also expanded; the fund form's
        // expanded row instead checks that Tab reaches its year list.
        for (int form = 0; form < 6; ++form) {
            QTest::addRow("form %d collapsed", form) << int(mpReport) << form << false << primary[form];
            if (form < 4)
                QTest::addRow("form %d expanded", form) << int(mpReport) << form << true << primary[form];
        }
        QTest::newRow("fund form expanded, its year list")
            << int(mpReport) << int(ftFund) << true << "NumberComboBox";
    }
    void mainWindowTabsOnlyThroughWhatShows() {
        QFETCH(int, page);
        QFETCH(int, form);
        QFETCH(bool, expanded);
        QFETCH(QString, reached);
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The page is set directly on the pager, so the navigation buttons play no part.
        w.pager()->setCurrentIndex(page);
        if (form >= 0) {
            w.inputPage()->selectForm(form);
            // toggleExpanded switches the form's state, so it is called only for the expanded
            // rows.
            if (expanded) w.inputPage()->logic().toggleExpanded(form);
        }
        // Focus goes to the first stop of the focus chain so the walk covers the cycle from its
        // beginning; FirstStop must find a widget here.
        FirstStop(&w)->setFocus();
        const QList<QWidget*> stops = TabStops(&w);
        const QString fault = HiddenOrUnnamed(stops);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(stops.contains(w.findChild<QWidget*>(reached)), qPrintable(reached + " never reached"));
    }

    // Choosing a report type by keyboard puts the caret in its form's first field, also when the
    // way leads over the recommendation page's "fill in the form" choice.
    void reportFormsOpenWithTheCaretInTheirFirstField() {
        // Indexed by the form's tab as read from the page's logic, not by the icon's tag.
        const char* first[] = {"JgName1Edit", "RwName2Edit", "ZtName3Edit",
                               "JjName4Edit", "XkName5Edit", "JgName6Edit"};
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (int tag = 0; tag < 6; ++tag) {
            w.pager()->setCurrentIndex(mpReportTypes);
            auto* icon = w.findChild<QAbstractButton*>(QString("reportType%1Button").arg(tag));
            QVERIFY(icon);
            icon->setFocus();
            // Space on the focused icon is the keyboard's click.
            QTest::keyClick(icon, Qt::Key_Space);
            // An icon that leads to the recommendation page is walked twice: first with the
            // recommendation choice, then, after Esc and a reset to the types page, with the form
            // choice.
            if (w.pager()->currentIndex() == mpRecommend) {
                // Asking for recommendations first puts the caret in the topic field.
                auto* recommend = w.findChild<QAbstractButton*>("recommendMethodButton");
                recommend->setFocus();
                QTest::keyClick(recommend, Qt::Key_Space);
                QCOMPARE(Described(QApplication::focusWidget()), Described(w.findChild<QWidget*>("topicEdit")));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                w.pager()->setCurrentIndex(mpReportTypes);
                icon->setFocus();
                QTest::keyClick(icon, Qt::Key_Space);
                auto* form = w.findChild<QAbstractButton*>("formMethodButton");
                form->setFocus();
                QTest::keyClick(form, Qt::Key_Space);
            }
            QCOMPARE(w.pager()->currentIndex(), int(mpReport));
            // The form opened is read back from the logic because an icon's tag and the form's tab
            // need not be the same number.
            const int tab = w.inputPage()->logic().tab();
            QVERIFY(tab >= 0 && tab < 6);
            QCOMPARE(Described(QApplication::focusWidget()),
                     Described(w.findChild<QWidget*>(first[tab])));
        }
    }

    // Ctrl+1..6 switch pages from anywhere and leave focus on the page's button: the way out of
    // a web page, which keeps Tab to itself.
    void ctrlDigitsReachEveryPage() {
        QStringList loads;
        // The loader only records addresses, so no web page is really fetched; the scope guard
        // puts the default back even when a comparison ends the test early.
        SetWebPageLoader([&](TWebPage&, const QString& address) { loads << address; });
        const auto restore = qScopeGuard([] { SetWebPageLoader({}); });
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (int tag = 5; tag >= 0; --tag) {
            // Before each shortcut the pager shows another page than the target, the home page, or
            // the report types page when home is the target, so the key must really change the
            // page.
            w.pager()->setCurrentIndex(tag == mpHome ? mpReportTypes : mpHome);
            QWidget* from = FirstStop(&w);
            from->setFocus();
            // Key_1 + tag maps tag 0 to Ctrl+1 and tag 5 to Ctrl+6; the pager index must then
            // equal tag and focus rest on nav<tag>Button.
            QTest::keyClick(from, static_cast<Qt::Key>(Qt::Key_1 + tag), Qt::ControlModifier);
            const QString button = QString("nav%1Button").arg(tag);
            QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>(button));
            QCOMPARE(w.pager()->currentIndex(), tag);
        }
        QCOMPARE(loads.size(), 3); // the three web pages
    }

    void escapeClosesAsTheClosePictureDoes_data() { AllWindows(); }
    void escapeClosesAsTheClosePictureDoes() {
        QFETCH(QString, kind);
        auto o = OpenWindow(kind);
        // Esc goes to the focused control, as a user's key would; the window must close with the
        // Rejected code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!o->window->isVisible());
        QCOMPARE(o->window->result(), int(QDialog::Rejected));
    }
};

} // namespace norix::test

QTEST_MAIN(norix::test::KeyboardTest)
#include "KeyboardTest.moc"
