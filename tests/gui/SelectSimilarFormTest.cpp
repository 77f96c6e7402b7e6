// Wiring of the similar-organization dialog: what it shows by mode, ticks and
// "全选", appending a name, the don't-show box, confirming and the close button,
// and the desktop's ExtendOrgNames opening it modally over the recording service.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "GuiFixture.h"
#include "navigation/SimilarOrgsChoice.h"
#include "navigation/ui/QtSimilarOrgs.h"
#include "navigation/ui/SelectSimilarForm.h"
#include "uikit/PictureButton.h"

namespace norix::test {

namespace {

// Texts of the ticked candidates, in list order.
QStringList Ticked(QWidget* window) {
    QStringList out;
    auto* list = Find<QListWidget>(window, "candidateList");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
    return out;
}

// Texts of every candidate, ticked or not, in list order.
QStringList Listed(QWidget* window) {
    QStringList out;
    auto* list = Find<QListWidget>(window, "candidateList");
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

/// Acts on the similar-organization dialog once it is open (polled: the request
/// before it runs in a local event loop of its own).
void WhenDialogOpens(std::function<void(QWidget*)> act) {
    // Polls every 10 ms instead of acting straight away, because the call under test blocks in its
    // own event loops until the dialog closes. The timer has no parent and is freed with
    // deleteLater once it has found the form.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Only an active modal of the similar-organization form type counts. Until one is open,
        // each tick returns and waits for the next.
        auto* form = qobject_cast<TselectSimilarForm*>(QApplication::activeModalWidget());
        if (!form) return;
        // Stopped before act runs, so the callback fires only once even though act clicks buttons
        // and may spin the event loop.
        timer->stop();
        timer->deleteLater();
        act(form);
    });
    timer->start();
}

} // namespace

class SelectSimilarFormTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheModesCaptionsAndTicks();
    void ticksAndSelectAllReachTheChoice();
    void appendingGoesThroughTheEdit();
    void confirmWithNothingTickedStaysOpen();
    void closeButtonCancelsAndAlwaysCloses();
    void dontShowWritesTheSettingAtOnce();
    void extendOrgNamesOpensTheDialogModally();
};

void SelectSimilarFormTest::showsTheModesCaptionsAndTicks() {
    TGuiFixture f;
    // In Similar mode the repeated "清华大学" is listed once, so two items show. All of them start
    // ticked, with select-all ticked too.
    TSimilarOrgsChoice similar(TSimilarMode::Similar, {"清华大学", "清华大学医学院", "清华大学"}, f.notifier);
    TselectSimilarForm window(*f.ctx, similar);
    QCOMPARE(window.windowTitle(), QString("相似机构"));
    QCOMPARE(Find<QLabel>(&window, "captionLabel")->text(), QString("相似机构"));
    QCOMPARE(Find<QGroupBox>(&window, "modeGroupBox")->title(), QString("相似机构"));
    QVERIFY(Find<QPlainTextEdit>(&window, "memoEdit")->toPlainText().startsWith("\n根据输入机构名称"));
    QVERIFY(Find<QPlainTextEdit>(&window, "memoEdit")->isReadOnly());
    QCOMPARE(Listed(&window), (QStringList{"清华大学", "清华大学医学院"}));
    QCOMPARE(Ticked(&window), Listed(&window));
    QVERIFY(Find<QCheckBox>(&window, "selectAllCheckBox")->isChecked());
    window.show();
    QVERIFY(Find<QCheckBox>(&window, "dontShowCheckBox")->isVisible());
    // The append edit starts by holding the placeholder as real text, not as a Qt placeholder.
    QCOMPARE(Find<QLineEdit>(&window, "appendEdit")->text(), QString(kAppendPlaceholder));
    QCOMPARE(Find<TPictureButton>(&window, "addButton")->accessibleName(), QString("添加"));
    QCOMPARE(Find<TPictureButton>(&window, "confirmButton")->accessibleName(), QString("确定"));

    // In author mode the title and group box change but the caption stays "相似机构". The don't-show
    // box is hidden, all 11 identical names are listed, and none starts ticked.
    TSimilarOrgsChoice author(TSimilarMode::AuthorOrgs, std::vector<std::string>(11, "甲大学"), f.notifier);
    TselectSimilarForm second(*f.ctx, author);
    second.show();
    QCOMPARE(second.windowTitle(), QString("作者相关机构"));
    QCOMPARE(Find<QLabel>(&second, "captionLabel")->text(), QString("相似机构"));
    QCOMPARE(Find<QGroupBox>(&second, "modeGroupBox")->title(), QString("作者相关机构"));
    QVERIFY(!Find<QCheckBox>(&second, "dontShowCheckBox")->isVisible());
    QCOMPARE(Listed(&second).size(), 11);
    QVERIFY(Ticked(&second).isEmpty());
    QVERIFY(!Find<QCheckBox>(&second, "selectAllCheckBox")->isChecked());
}

void SelectSimilarFormTest::ticksAndSelectAllReachTheChoice() {
    TGuiFixture f;
    TSimilarOrgsChoice choice(TSimilarMode::Similar, {"A", "B", "C"}, f.notifier);
    TselectSimilarForm window(*f.ctx, choice);
    window.show();
    // Unticking select-all clears every tick, and the choice result becomes empty.
    ClickNearLeft(&window, "selectAllCheckBox");
    QVERIFY(Ticked(&window).isEmpty());
    QCOMPARE(choice.result(), std::string());
    Find<QListWidget>(&window, "candidateList")->item(2)->setCheckState(Qt::Checked);
    // Ticking an item in the list reaches the choice directly. All ticked names are joined with "
    // OR " in list order, e.g. "A OR B OR C".
    QCOMPARE(choice.result(), std::string("C"));
    ClickNearLeft(&window, "selectAllCheckBox");
    QCOMPARE(choice.result(), std::string("A OR B OR C"));
    ClickNearLeft(&window, "confirmButton");
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!choice.cancelled());
}

void SelectSimilarFormTest::appendingGoesThroughTheEdit() {
    TGuiFixture f;
    TSimilarOrgsChoice choice(TSimilarMode::Similar, {"A", "B"}, f.notifier);
    TselectSimilarForm window(*f.ctx, choice);
    window.show();
    auto* edit = Find<QLineEdit>(&window, "appendEdit");
    // The placeholder counts as nothing typed.
    ClickNearLeft(&window, "addButton");
    QCOMPARE(f.notifier.boxes().back().caption, std::string("机构名称不能为空"));
    // A click empties the placeholder; Enter appends.
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, "b");
    QCOMPARE(edit->text(), QString("b"));
    QTest::keyClick(edit, Qt::Key_Return);
    // "b" is refused as already present even though the list holds "B", so the duplicate check
    // ignores case. Enter goes through the same path as the add button.
    QCOMPARE(f.notifier.boxes().back().caption, std::string("机构已存在"));
    edit->setText("北京大学");
    ClickNearLeft(&window, "addButton");
    // A new name is appended at the end and ticked, and it raises no further message box (still
    // two).
    QCOMPARE(Listed(&window), (QStringList{"A", "B", "北京大学"}));
    QCOMPARE(Ticked(&window), Listed(&window));
    QCOMPARE(f.notifier.boxes().size(), size_t(2));
}

void SelectSimilarFormTest::confirmWithNothingTickedStaysOpen() {
    TGuiFixture f;
    TSimilarOrgsChoice choice(TSimilarMode::Similar, {"A", "B"}, f.notifier);
    TselectSimilarForm window(*f.ctx, choice);
    window.show();
    ClickNearLeft(&window, "selectAllCheckBox");
    ClickNearLeft(&window, "confirmButton");
    // Confirming with nothing ticked gives a notice and keeps the dialog open, unlike the close
    // button below.
    QVERIFY(window.isVisible());
    QCOMPARE(f.notifier.texts("notice"), std::vector<std::string>{"请选择机构名称！"});
}

void SelectSimilarFormTest::closeButtonCancelsAndAlwaysCloses() {
    TGuiFixture f;
    TSimilarOrgsChoice choice(TSimilarMode::Similar, {"A", "B"}, f.notifier);
    TselectSimilarForm window(*f.ctx, choice);
    window.show();
    ClickNearLeft(&window, "selectAllCheckBox");
    ClickNearLeft(&window, "closeButton");
    // Close rejects the dialog and marks the choice cancelled even with nothing ticked, and raises
    // no message box.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QVERIFY(choice.cancelled());
    QVERIFY(f.notifier.boxes().empty());
}

void SelectSimilarFormTest::dontShowWritesTheSettingAtOnce() {
    TGuiFixture f;
    // The dialog is only offered when autoOrgExt is 1.
    f.writeSettings("[IsShow]\r\nautoOrgExt=1\r\n");
    f.service.on("DataFactory.ashx", [](const TRecordedRequest&) {
        // The single served record "A@B" yields the candidates A and B.
        return TReply::Ok("<meta name=\"TotalHitRec\" content=\"1\">\n<Record><![CDATA[A@B]]></Record>");
    });
    TQtSimilarOrgs orgs(*f.ctx, nullptr);
    std::vector<std::string> seen;
    // Each click on the don't-show box writes autoOrgExt at once: ticked writes "0", unticked
    // writes "1". It is left ticked before confirming, so "0" stays stored.
    WhenDialogOpens([&](QWidget* w) {
        ClickNearLeft(w, "dontShowCheckBox");
        seen.push_back(f.ctx->settings().read("IsShow", "autoOrgExt"));
        ClickNearLeft(w, "dontShowCheckBox");
        seen.push_back(f.ctx->settings().read("IsShow", "autoOrgExt"));
        ClickNearLeft(w, "dontShowCheckBox");
        ClickNearLeft(w, "confirmButton");
    });
    // extendOrgNames blocks until the dialog closes, so the callback has to be armed before this
    // call.
    QCOMPARE(orgs.extendOrgNames("A"), std::string("A OR B"));
    QCOMPARE(seen, (std::vector<std::string>{"0", "1"}));
    QCOMPARE(f.ctx->settings().read("IsShow", "autoOrgExt"), std::string("0"));
}

void SelectSimilarFormTest::extendOrgNamesOpensTheDialogModally() {
    TGuiFixture f;
    f.writeSettings("[IsShow]\r\nautoOrgExt=1\r\n");
    f.ctx->users().user().uid = 9;
    f.service.on("DataFactory.ashx", [](const TRecordedRequest&) {
        // Two records, the second listing two names joined by "@@". "清华大学" appears in both but is
        // listed only once.
        return TReply::Ok("<meta name=\"TotalHitRec\" content=\"2\">\n<Record><![CDATA[清华大学]]></Record>"
                          "<Record><![CDATA[清华大学@@清华大学医学院]]></Record>");
    });
    TQtSimilarOrgs orgs(*f.ctx, nullptr);
    QStringList listed;
    WhenDialogOpens([&](QWidget* w) {
        listed = Listed(w);
        Find<QListWidget>(w, "candidateList")->item(0)->setCheckState(Qt::Unchecked);
        ClickNearLeft(w, "closeButton");
    });
    // Cleared first, so that the flag read afterwards can only have been set by this call.
    orgs.clearSimilarCancel();
    // Closing still returns whatever is ticked, here only the second name, and it also sets the
    // cancelled flag.
    QCOMPARE(orgs.extendOrgNames("清华大学"), std::string("清华大学医学院"));
    QVERIFY(orgs.similarCancelled());
    QCOMPARE(listed, (QStringList{"清华大学", "清华大学医学院"}));
    // The request to the data service carries the signed-in user's uid.
    QVERIFY(f.service.requests().at(0).body.find("uid=9") != std::string::npos);
    orgs.clearSimilarCancel();
    QVERIFY(!orgs.similarCancelled());
}

} // namespace norix::test

// Supplies main() for the namespaced test class.
QTEST_MAIN(norix::test::SelectSimilarFormTest)
#include "SelectSimilarFormTest.moc"
