// What a screen reader finds in each window: every control that shows has a
// name, a control's name holds the caption it shows (so a count button speaks
// its count), a field reads its text as its value, and the popups (the main
// menu, the drop-down lists) are named too.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include "FramedWindows.h"
#include "GuiFixture.h"
#include "analysis/ui/WordCountFRM.h"
#include "app/MainShell.h"
#include "app/ui/MainForm.h"
#include "report/ReportInputPage.h"
#include "report/ui/ReportInputPageView.h"

namespace norix::test {

namespace {

// The roles a user operates or reads a value from; items of lists and tables are their content.
bool IsControl(QAccessible::Role role) {
    // Item roles such as list items, cells and tree items fall to the default and are not checked
    // themselves, since their text is content; their List, Table or Tree parent is checked
    // instead, and Walk still visits their children.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTabList:
    case QAccessible::ProgressBar:
    case QAccessible::SpinBox:
    case QAccessible::MenuItem:
    case QAccessible::PopupMenu:
    case QAccessible::ButtonMenu:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Labels a fault with the object's name, or "unnamed object", plus the numeric role, so a failing
// run points at the widget to fix.
QString Where(QAccessibleInterface* a) {
    const QObject* o = a->object();
    return QString("%1 (role %2)")
        .arg(o && !o->objectName().isEmpty() ? o->objectName() : "unnamed object")
        .arg(int(a->role()));
}

// A caption as it is heard: without its mnemonic ("(&A)", "(A)", "&"), colons and blanks.
QString Wording(const QString& text) {
    // Removes a mnemonic of one capital letter in brackets with or without "&", any stray "&",
    // ASCII or full-width colons and all whitespace; for example "导出(&E)：" is heard as "导出". The
    // static pattern is compiled once.
    static const QRegularExpression marks(R"(\(&?[A-Z]\)|&|[:：\s])");
    return QString(text).remove(marks);
}

// Whether a caption says something a name must repeat: words or numbers, not a sign ("…")
// and not a web address, which a link may speak by its purpose.
bool Says(const QString& caption) {
    // \p{L} and \p{N} match letters and digits of any script, so a caption of signs alone (such as
    // "…") asks nothing of the name.
    static const QRegularExpression letterOrDigit(R"([\p{L}\p{N}])");
    return caption.contains(letterOrDigit) && !caption.contains("://");
}

// Returns an empty string for a null object or one without an interface, so callers treat both
// like an unnamed control.
QString NameOf(QObject* o) {
    QAccessibleInterface* a = o ? QAccessible::queryAccessibleInterface(o) : nullptr;
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// The faults of one control.
void CheckControl(QAccessibleInterface* a, QStringList& faults) {
    // Trimmed first, so a name made only of blanks counts as no name.
    const QString name = a->text(QAccessible::Name).trimmed();
    if (name.isEmpty()) faults << "no name: " + Where(a);
    QObject* o = a->object();
    if (auto* button = qobject_cast<QAbstractButton*>(o)) {
        const QString caption = Wording(button->text());
        // The test uses the raw caption but compares the reduced forms of both texts: caption
        // "查询(&Q)" becomes "查询", and a name "查询 按钮" becomes "查询按钮", which contains it.
        if (Says(button->text()) && !Wording(name).contains(caption))
            faults << QString("name \"%1\" without its caption \"%2\": %3").arg(name, caption, Where(a));
    }
    // Fields whose echo mode is not Normal, such as password fields, are skipped, so their hidden
    // text is never expected as the spoken value.
    if (auto* edit = qobject_cast<QLineEdit*>(o); edit && edit->echoMode() == QLineEdit::Normal) {
        if (a->text(QAccessible::Value) != edit->text())
            faults << QString("value \"%1\" instead of \"%2\": %3")
                          .arg(a->text(QAccessible::Value), edit->text(), Where(a));
    }
    // The drop-down view is a separate popup, so the test requires it to carry its own name even
    // while it is closed.
    if (auto* list = qobject_cast<QComboBox*>(o); list && NameOf(list->view()).isEmpty())
        faults << "unnamed popup list of " + Where(a);
}

void Walk(QAccessibleInterface* a, QStringList& faults, int depth = 0) {
    // The depth cap of 30 stops runaway recursion. An invisible node is dropped along with its
    // whole subtree, and a null child simply ends that branch.
    if (!a || depth > 30 || a->state().invisible) return;
    if (IsControl(a->role())) CheckControl(a, faults);
    for (int i = 0; i < a->childCount(); ++i)
        Walk(a->child(i), faults, depth + 1);
}

// Collects every fault instead of stopping at the first, so one failure message lists all unnamed
// or mismatched controls.
QStringList Faults(QObject* top) {
    QStringList faults;
    Walk(QAccessible::queryAccessibleInterface(top), faults);
    return faults;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    // Accessibility has to be active before any window is built; initTestCase runs before every
    // other slot.
    void initTestCase() { QAccessible::setActive(true); }

    void everyDialogsControlsAreNamed_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : FramedWindowKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void everyDialogsControlsAreNamed() {
        QFETCH(QString, kind);
        auto o = OpenWindow(kind);
        const QStringList faults = Faults(o->window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    void mainWindowPagesControlsAreNamed_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("form");
        QTest::newRow("home") << int(mpHome) << -1;
        QTest::newRow("report types") << int(mpReportTypes) << -1;
        QTest::newRow("follows") << int(mpFollows) << -1;
        QTest::newRow("recommendation") << int(mpRecommend) << -1;
        // Six report forms (0 to 5) each get a row, but only forms 0 to 3 are also toggled
        // expanded below.
        for (int form = 0; form < 6; ++form)
            QTest::addRow("form %d expanded", form) << int(mpReport) << form;
    }
    void mainWindowPagesControlsAreNamed() {
        QFETCH(int, page);
        QFETCH(int, form);
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pager()->setCurrentIndex(page);
        if (form >= 0) {
            w.inputPage()->selectForm(form);
            if (form < 4) w.inputPage()->logic().toggleExpanded(form);
        }
        const QStringList faults = Faults(&w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    void mainMenuPopupIsNamed() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The test waits until the popup is exposed, so its items exist as accessible children
        // before the role, the name and the seven entries are checked.
        w.menu()->popup(w.mapToGlobal(QPoint(900, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(w.menu()));
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w.menu());
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        QCOMPARE(menu->text(QAccessible::Name), QString("菜单"));
        QCOMPARE(menu->childCount(), 7);
        const QStringList faults = Faults(w.menu());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        w.menu()->hide();
    }

    // The counts arrive after the window opened: the spoken name follows them.
    void countButtonsSpeakTheirCount() {
        TGuiFixture f;
        // The fake service answers the ping with "Q" and every other call with ten counts in
        // elements a to j, so the count buttons receive numbers after the window has opened.
        f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& request) {
            if (request.query.ends_with("GetNewPingString")) return TReply::Ok("Q");
            return TReply::Ok("<?xml version=\"1.0\"?><C><a>1234</a><b>3</b><c>0</c><d>7</d><e>2</e><f>9</f>"
                              "<g>1</g><h>0</h><i>5</i><j>4</j></C>");
        });
        TStatisticsRequest r;
        r.chapterKey = "k2.1.1", r.subject = "数据挖掘";
        TWordCountFRM w(*f.ctx, r);
        w.show();
        auto* first = Find<QPushButton>(&w, "countButton0");
        // While the text is still "0", the counts have not arrived; once the first button leaves
        // "0" (it should show 1234), the spoken names can be checked.
        QVERIFY(WaitFor([&] { return first->text() != "0"; }));
        for (int slot = 0; slot < 9; ++slot) {
            auto* button = Find<QPushButton>(&w, qPrintable(QString("countButton%1").arg(slot)));
            const QString name = NameOf(button);
            // The name must contain the shown count and be longer than it, so a bare number
            // without a label fails.
            QVERIFY2(name.contains(button->text()) && name.size() > button->text().size(), qPrintable(name));
        }
        const QStringList faults = Faults(&w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }
};

} // namespace norix::test

// QTEST_MAIN creates the application and runs the slots, and the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(norix::test::AccessibilityTest)
#include "AccessibilityTest.moc"
