// Wiring of the navigation dialog: the panel of each kind, navigation on show
// and on Enter, ticking and adding names, the discipline tree, and placement
// under the field it was opened for.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "GuiFixture.h"
#include "navigation/ui/NavigateForm2.h"

namespace norix::test {

namespace {

// Registers a reply for requests to GuidanceFactory.ashx: an XML document whose root holds the
// given names in a CDATA section, separated by '%' as the callers write them. The lambda captures
// `names` by value because it runs after this function has returned, when a reference would
// dangle.
void ServeNames(TGuiFixture& f, const std::string& names) {
    f.service.on("GuidanceFactory.ashx", [names](const TRecordedRequest&) {
        return TReply::Ok("<?xml version=\"1.0\"?><Guidance><root><![CDATA[" + names +
                          "]]></root></Guidance>");
    });
}

// Reads every row of the candidate list and appends "+" to each ticked row, so a single comparison
// checks both the texts and the tick states. For example, {"A+", "B"} means only the first row is
// ticked.
QStringList Candidates(QWidget* dialog) {
    auto* list = Find<QListWidget>(dialog, "candidatesListWidget");
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "");
    return out;
}

// Sets the tick state on the item directly, without a mouse click. `row` must be below the list's
// count, because `item()` has no row to return otherwise.
void Tick(QWidget* dialog, int row) {
    Find<QListWidget>(dialog, "candidatesListWidget")->item(row)->setCheckState(Qt::Checked);
}

// Looks for an exact match on the column 0 text. `qFatal` does not return, so callers never
// receive null; a missing category ends the whole run.
QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& name) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == name) return tree->topLevelItem(i);
    qFatal("no category %s", qPrintable(name));
}

} // namespace

class NavigateForm2Test : public QObject {
    Q_OBJECT
private slots:
    void organizationStartTextNavigatesAtOnce();
    void placeholderStartShowsThePromptAndEnterNavigates();
    void selectAllAndAddingNames();
    void addingNothingKeepsTheDialogOpen();
    void disciplineTreeGivesTheTickedCodes();
    void showNavigationPlacesTheDialogUnderTheField();
};

// Both the start text and the existing text are given, so the dialog navigates as soon as it is
// shown. Three names are served but only two rows appear: the start text itself is left out, and
// the full-width parentheses become ASCII ones. In the result the existing name comes first, the
// parentheses inside names are dropped, and the whole is wrapped as "(A OR B OR C)".
void NavigateForm2Test::organizationStartTextNavigatesAtOnce() {
    TGuiFixture f;
    ServeNames(f, "清华大学%北京大学（医学部）%北京协和医学院");
    TNavigateForm2 dialog(*f.ctx, nkOrganization, "清华大学", "清华大学");
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("知识获取五要素导航"));
    QVERIFY(Find<QWidget>(&dialog, "namesPanel")->isVisible());
    QVERIFY(!dialog.findChild<QTreeWidget*>());
    // The reply arrives asynchronously, so the list is polled until it fills rather than read at
    // once.
    QVERIFY(WaitFor([&] { return Candidates(&dialog).size() == 2; }));
    QCOMPARE(Candidates(&dialog), QStringList({"北京大学(医学部)", "北京协和医学院"}));
    QCOMPARE(Find<QLineEdit>(&dialog, "keywordLineEdit")->text(), QString("清华大学"));
    const auto sent = f.service.requests();
    // Exactly one request must be sent, and its body must equal the form built from the navigation
    // fields for this kind and keyword.
    QCOMPARE(sent.size(), size_t(1));
    QVERIFY(sent[0].path.ends_with("GuidanceFactory.ashx"));
    QCOMPARE(Q(sent[0].body), Q(BuildFormBody(NavigationFields(nkOrganization, "清华大学"))));
    Tick(&dialog, 0);
    Tick(&dialog, 1);
    ClickNearLeft(&dialog, "addButton");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // `newText` is optional. With `value_or("")`, an empty result shows up as an empty string in
    // the failure message.
    QCOMPARE(Q(dialog.newText().value_or("")), QString("(清华大学 OR 北京大学医学部 OR 北京协和医学院)"));
}

// Opening with the placeholder as start text shows the prompt and sends nothing. Return then
// navigates like the button and keeps the dialog open. A blank keyword gives a notice, and the
// request count stays at 1.
void NavigateForm2Test::placeholderStartShowsThePromptAndEnterNavigates() {
    TGuiFixture f;
    ServeNames(f, "数据挖掘%数据仓库");
    TNavigateForm2 dialog(*f.ctx, nkTopic, NavigationPlaceholder(nkTopic), "");
    dialog.show();
    // Lets the show-time handling run before checking that no request went out.
    QApplication::processEvents();
    auto* edit = Find<QLineEdit>(&dialog, "keywordLineEdit");
    QCOMPARE(edit->text(), QString("在此输入导航关键词"));
    QCOMPARE(edit->toolTip(), QString("输入完毕可以直接回车代替点击导航按钮"));
    QCOMPARE(f.service.requestCount(), size_t(0));
    edit->setText("数据");
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(Candidates(&dialog), QStringList({"数据挖掘", "数据仓库"}));
    QCOMPARE(Q(f.service.requests().at(0).body), Q(BuildFormBody(NavigationFields(nkTopic, "数据"))));
    edit->setText("  ");
    ClickNearLeft(&dialog, "navigateButton");
    QCOMPARE(Q(f.notifier.texts("notice").at(0)), QString("请输入导航关键词！"));
    QCOMPARE(f.service.requestCount(), size_t(1));
}

// Each click on select-all toggles every row: the first ticks all, the second unticks all, and the
// third ticks them again. Unlike the organization case, this fund result joins the existing text
// and the names with OR and no surrounding parentheses.
void NavigateForm2Test::selectAllAndAddingNames() {
    TGuiFixture f;
    ServeNames(f, "国家重点研发计划%863计划");
    TNavigateForm2 dialog(*f.ctx, nkFund, "", "国家自然科学基金");
    dialog.show();
    Find<QLineEdit>(&dialog, "keywordLineEdit")->setText("计划");
    ClickNearLeft(&dialog, "navigateButton");
    ClickNearLeft(&dialog, "selectAllCheckBox");
    QCOMPARE(Candidates(&dialog), QStringList({"国家重点研发计划+", "863计划+"}));
    ClickNearLeft(&dialog, "selectAllCheckBox");
    QCOMPARE(Candidates(&dialog), QStringList({"国家重点研发计划", "863计划"}));
    ClickNearLeft(&dialog, "selectAllCheckBox");
    ClickNearLeft(&dialog, "addButton");
    QCOMPARE(Q(dialog.newText().value_or("")), QString("国家自然科学基金 OR 国家重点研发计划 OR 863计划"));

    // A second dialog opened on the same existing text. With the existing-text box ticked, the
    // existing name is dropped, so only the ticked row 1 remains.
    TNavigateForm2 again(*f.ctx, nkFund, "", "国家自然科学基金");
    again.show();
    Find<QLineEdit>(&again, "keywordLineEdit")->setText("计划");
    ClickNearLeft(&again, "navigateButton");
    Tick(&again, 1);
    ClickNearLeft(&again, "clearExistingCheckBox");
    ClickNearLeft(&again, "addButton");
    QCOMPARE(Q(again.newText().value_or("")), QString("863计划"));
}

// With candidates shown but none ticked, Add only raises a notice. The dialog stays open with an
// empty `newText`, and Close then ends it as Rejected.
void NavigateForm2Test::addingNothingKeepsTheDialogOpen() {
    TGuiFixture f;
    ServeNames(f, "张三%李四");
    TNavigateForm2 dialog(*f.ctx, nkPerson, "张", "");
    dialog.show();
    QVERIFY(WaitFor([&] { return Candidates(&dialog).size() == 2; }));
    ClickNearLeft(&dialog, "addButton");
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.newText());
    QCOMPARE(Q(f.notifier.texts("notice").at(0)), QString("请勾选导航列表项的人物姓名"));
    ClickNearLeft(&dialog, "closeDialogButton");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// The category file is copied into the fixture's Resources folder before the dialog is built.
void NavigateForm2Test::disciplineTreeGivesTheTickedCodes() {
    TGuiFixture f;
    std::filesystem::create_directories(f.file("Resources"));
    std::filesystem::copy_file(std::string(NORIX_RESOURCES) + "/Resources/CategoryResource.xml",
                               f.file("Resources/CategoryResource.xml"));
    TNavigateForm2 dialog(*f.ctx, nkDiscipline, "", "TP18");
    dialog.show();
    // The discipline panel has no keyword edit; it offers only the tree.
    QVERIFY(!dialog.findChild<QLineEdit*>());
    auto* tree = Find<QTreeWidget>(&dialog, "categoryTreeWidget");
    QCOMPARE(tree->topLevelItemCount(), 22);
    QTreeWidgetItem* industry = TopItem(tree, "工业技术");
    QVERIFY(industry->childCount() > 2);
    QTreeWidgetItem* medicine = TopItem(tree, "医药、卫生");
    // Ticking a top-level item ticks its children too. Ticking two of the industry category's
    // children leaves that category partially checked.
    medicine->setCheckState(0, Qt::Checked);
    industry->child(0)->setCheckState(0, Qt::Checked);
    industry->child(2)->setCheckState(0, Qt::Checked);
    QCOMPARE(industry->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(medicine->child(0)->checkState(0), Qt::Checked);
    ClickNearLeft(&dialog, "addButton");
    // The existing text comes first. A fully ticked category gives a single code (R), not its
    // children's codes. A partially ticked one gives only its ticked children (TB, TE).
    QCOMPARE(Q(dialog.newText().value_or("")), QString("(TP18 OR R OR TB OR TE)"));
    QVERIFY(f.notifier.boxes().empty());

    // No existing text and nothing ticked: Add gives a notice and the dialog stays open.
    TNavigateForm2 empty(*f.ctx, nkDiscipline, "", "");
    empty.show();
    ClickNearLeft(&empty, "addButton");
    QVERIFY(empty.isVisible());
    QCOMPARE(Q(f.notifier.texts("notice").at(0)), QString("请选择学科分类！"));
}

// `ShowNavigation` runs the dialog modally, so each check is queued on a zero-delay timer that
// fires inside the modal loop. `activeModalWidget()` gives the timer access to the dialog.
void NavigateForm2Test::showNavigationPlacesTheDialogUnderTheField() {
    TGuiFixture f;
    ServeNames(f, "北京大学%复旦大学");
    QWidget form;
    form.setGeometry(20, 80, 700, 300);
    auto* field = new QLineEdit(&form);
    field->setGeometry(200, 40, 400, 24);
    form.show();
    QRect placed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TNavigateForm2*>(QApplication::activeModalWidget());
        if (!dialog) qFatal("no dialog");
        placed = dialog->geometry();
        WaitFor([&] { return Candidates(dialog).size() == 2; });
        Tick(dialog, 1);
        ClickNearLeft(dialog, "addButton");
    });
    std::string text = "清华大学";
    QVERIFY(ShowNavigation(*f.ctx, nkOrganization, "清华大学", field, text));
    // The start text is left out of the candidates, so ticked row 1 is the second served name, and
    // the result is written back through `text`.
    QCOMPARE(Q(text), QString("(清华大学 OR 复旦大学)"));
    const QPoint bottomLeft = field->mapToGlobal(QPoint(0, field->height()));
    // `right() + 1` is the first pixel past the dialog. It must land 4 pixels short of the field's
    // right edge, and the dialog's top must sit on the field's bottom in global coordinates.
    QCOMPARE(placed.right() + 1, bottomLeft.x() + field->width() - 4);
    QCOMPARE(placed.top(), bottomLeft.y());

    // A field holding an expression opens without a start text, so nothing is navigated.
    f.service.clearRequests();
    QString shownPrompt;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Lets the dialog finish its show-time handling before the prompt is read.
        QApplication::processEvents();
        shownPrompt = Find<QLineEdit>(dialog, "keywordLineEdit")->text();
        dialog->close();
    });
    // Closing the dialog rejects it, so `ShowNavigation` returns false and leaves `text` as the
    // previous result.
    QVERIFY(!ShowNavigation(*f.ctx, nkOrganization, "清华大学+北京大学", field, text));
    QCOMPARE(shownPrompt, QString("在此输入导航关键词"));
    QCOMPARE(f.service.requestCount(), size_t(0));
    QCOMPARE(Q(text), QString("(清华大学 OR 复旦大学)"));

    // A field near the screen's bottom-right corner: the dialog moves up and left, whole on the screen.
    const QRect screen = form.screen()->availableGeometry();
    // Places the field so that a dialog opened right under it would run past the screen's
    // bottom-right corner.
    form.move(screen.right() - 620, screen.bottom() - 60);
    QApplication::processEvents();
    QRect shown;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // `frameGeometry` includes the window frame, so the containment check below covers the
        // whole window.
        shown = dialog->frameGeometry();
        dialog->close();
    });
    // The return value is ignored here; only the placement is checked.
    ShowNavigation(*f.ctx, nkOrganization, "清华大学", field, text);
    QVERIFY2(screen.contains(shown), qPrintable(QString("%1,%2 %3x%4 outside the screen")
                                                    .arg(shown.x())
                                                    .arg(shown.y())
                                                    .arg(shown.width())
                                                    .arg(shown.height())));
}

} // namespace norix::test

// `QTEST_MAIN` creates the application and runs each private slot in turn. The `.moc` include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(norix::test::NavigateForm2Test)
#include "NavigateForm2Test.moc"
