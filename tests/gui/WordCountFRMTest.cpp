// Wiring of the output statistics window: its layout per chapter key, typing,
// the counts arriving through real timers and workers, the page "筛选" with its
// list, tree and paging, and what ShowStatisticsDialog hands back.

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "GuiFixture.h"
#include "analysis/ui/WordCountFRM.h"
#include "uikit/PictureButton.h"

namespace norix::test {

namespace {

// Tests TWordCountFRM, whose layout is set by the chapter key prefix of its TStatisticsRequest (k,
// o and p here), against a service that ServeStatistics answers by the command in the query. On
// show the window requests the final expression and the counts for its count buttons. In the k
// layout it also requests the split keywords that fill the AND and OR rows. Clicking a count opens
// the record page, where the table, the facet tree and the struck list stay in step as rows or
// organizations are unchecked. ShowStatisticsDialog runs the window modally and returns a
// TStatisticsResult, and a fixture in diagnostic mode adds a log page.
std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
}

std::string FieldOf(const std::string& body, const std::string& name) {
    // Putting '&' before the body lets the first field match like the rest, and stops "KeyName"
    // from matching inside a longer name. For "a=1&KeyName=ik&b=2", the search gives 4, start is
    // 4+7+1 = 12, and the value runs to the '&' at 14, giving "ik".
    const size_t at = ("&" + body).find("&" + name + "=");
    // A missing field gives an empty string.
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 1;
    return body.substr(start, body.find('&', start) - start);
}

/// Expressions "Q", counts 120 … 4, segments, a page of three records and two organizations.
void ServeStatistics(TGuiFixture& f) {
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        // The query is expected to start with the four characters "cmd=", and the rest is the
        // command.
        const std::string cmd = r.query.substr(4);
        if (cmd == "GetNewPingString") return TReply::Ok("Q");
        // A DataFactory request with KeyName ik is the keyword split, answered as words joined by
        // '/'. The window turns "DATA/MINING" into "DATA AND MINING" and "DATA OR MINING".
        if (cmd == "DataFactory" && FieldOf(r.body, "KeyName") == "ik") return TReply::Ok("DATA/MINING");
        // Ten values, a to j. The tests expect 120 in countButton0, g's 1 in countButton5 and j's
        // 4 in countButton8, so the buttons do not follow the tags one to one.
        if (cmd == "DataFactory")
            return TReply::Ok(
                Xml("<C><a>120</a><b>3</b><c>0</c><d>7</d><e>2</e><f>9</f><g>1</g><h>0</h><i>5</i>"
                    "<j>4</j></C>"));
        if (cmd == "GetEsFacets")
            return TReply::Ok(
                Xml("<F><FORGC><Item><N>北京大学</N><C>9</C></Item><Item><N>清华大学</N><C>4</C>"
                    "</Item></FORGC></F>"));
        // Any other command gets a page of three records out of 60 hits; only r1's organization
        // has a second part after a space.
        std::string hits;
        for (const char* id : {"r1", "r2", "r3"})
            hits += std::string("<hit><id>") + id + "</id><Fields><TI>题名" + id +
                    "</TI><YEAR>2021</YEAR><ORGC>" +
                    (std::string(id) == "r1" ? "北京大学 物理学院" : "清华大学") +
                    "</ORGC><RN>2</RN></Fields></hit>";
        return TReply::Ok(
            Xml("<R><hitsCount>60</hitsCount><HitStatus><hits>" + hits + "</hits></HitStatus></R>"));
    });
}

TStatisticsRequest Request(const std::string& key, const std::string& subject,
                           const std::string& second = "") {
    TStatisticsRequest r;
    // The comma operator assigns all three fields in one statement.
    r.chapterKey = key, r.subject = subject, r.secondSubject = second;
    return r;
}

QString TextOf(QWidget* w, const char* name) {
    return Find<QPlainTextEdit>(w, name)->toPlainText();
}

// Reads the check state of column 0 of each row, in row order.
std::vector<bool> RowChecks(QTableWidget* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->rowCount(); ++i)
        out.push_back(list->item(i, 0)->checkState() == Qt::Checked);
    return out;
}

} // namespace

class WordCountFRMTest : public QObject {
    Q_OBJECT
private slots:
    void topicWindowCountsAndSegmentsByItself();
    void typedLettersBecomeUpperCase();
    void organizationAndPersonLayouts();
    void countLinkOpensTheFilterPage();
    void closingReturnsTheResult();
    void diagnosticModeAddsTheLogPage();
};

void WordCountFRMTest::topicWindowCountsAndSegmentsByItself() {
    TGuiFixture f;
    ServeStatistics(f);
    TWordCountFRM w(*f.ctx, Request("k2.1.1", "数据挖掘"));
    w.show();
    QCOMPARE(w.size(), QSize(920, 575));
    QCOMPARE(w.windowTitle(), QString("文献总体产出统计"));
    QCOMPARE(Find<QLabel>(&w, "captionLabel")->text(), QString("输出报告"));
    auto* pages = Find<QTabWidget>(&w, "pagesTabWidget");
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(0), QString("查询"));
    // The record page, tab 1, stays hidden until a count is clicked.
    QVERIFY(!pages->isTabVisible(1));
    QCOMPARE(TextOf(&w, "expressionEdit1"), QString("数据挖掘"));
    QVERIFY(Find<QRadioButton>(&w, "expressionRadio1")->isChecked());
    QVERIFY(Find<QPlainTextEdit>(&w, "expressionEdit2")->isReadOnly());
    // toEnglishCheckBox is offered in the k layout only; the o layout hides it.
    QVERIFY(Find<QCheckBox>(&w, "toEnglishCheckBox")->isVisible());

    auto* slot0 = Find<QPushButton>(&w, "countButton0");
    // Counts arrive through timers and workers, so the test waits until the first button shows
    // 120.
    QVERIFY(WaitFor([&] { return slot0->text() == "120"; }));
    QCOMPARE(Find<QPushButton>(&w, "countButton5")->text(), QString("1"));
    QCOMPARE(Find<QPushButton>(&w, "countButton8")->text(), QString("4"));
    // The final box wraps the service's expression answer in parentheses.
    QCOMPARE(TextOf(&w, "finalExpressionEdit"), QString("(Q)"));
    QVERIFY(!Find<QLabel>(&w, "countFailedLabel")->isVisible());
    // The OR row fills when the split answer arrives, separately from the counts.
    QVERIFY(WaitFor([&] { return TextOf(&w, "expressionEdit3") == "DATA OR MINING"; }));
    QCOMPARE(TextOf(&w, "expressionEdit2"), QString("DATA AND MINING"));

    // Choosing the AND row makes its box the editable one and counts it.
    f.service.clearRequests();
    QTest::mouseClick(Find<QRadioButton>(&w, "expressionRadio2"), Qt::LeftButton);
    QVERIFY(!Find<QPlainTextEdit>(&w, "expressionEdit2")->isReadOnly());
    QVERIFY(Find<QPlainTextEdit>(&w, "expressionEdit1")->isReadOnly());
    QVERIFY(WaitFor([&] { return f.service.requestCount() >= 2; }));
    // ZtName carries the chosen row's expression form-encoded, with spaces as '+'.
    QCOMPARE(Q(FieldOf(f.service.requests()[0].body, "ZtName")), QString("DATA+AND+MINING"));
}

void WordCountFRMTest::typedLettersBecomeUpperCase() {
    TGuiFixture f;
    ServeStatistics(f);
    TWordCountFRM w(*f.ctx, Request("k2.1.1", ""));
    w.show();
    auto* box = Find<QPlainTextEdit>(&w, "expressionEdit1");
    box->setFocus();
    QTest::keyClicks(box, "data and mining");
    // Letters become upper case as they are typed, and ChosenExpression reads that same text.
    QCOMPARE(box->toPlainText(), QString("DATA AND MINING"));
    QCOMPARE(Q(w.logic().ChosenExpression()), QString("DATA AND MINING"));
}

void WordCountFRMTest::organizationAndPersonLayouts() {
    TGuiFixture f;
    ServeStatistics(f);
    TWordCountFRM org(*f.ctx, Request("o2.1.1", "某大学"));
    org.show();
    // The o layout hides the AND row, the OR row and toEnglishCheckBox, and grows the first and
    // final boxes to 95 high. toEnglish in the result is -1 when its box is not offered.
    for (const char* hidden : {"expressionRadio2", "expressionEdit3", "toEnglishCheckBox"})
        QVERIFY2(!Find<QWidget>(&org, hidden)->isVisible(), hidden);
    QCOMPARE(Find<QWidget>(&org, "expressionEdit1")->height(), 95);
    QCOMPARE(Find<QWidget>(&org, "finalExpressionEdit")->height(), 95);
    QVERIFY(!Find<QPlainTextEdit>(&org, "expressionEdit1")->isReadOnly());
    QCOMPARE(org.result(true).toEnglish, -1);

    TWordCountFRM person(*f.ctx, Request("p2.1.1", "张三", "某大学"));
    person.show();
    // In the p layout the two subjects are joined as "(first) AND (second)" in a read-only first
    // box.
    QCOMPARE(TextOf(&person, "expressionEdit1"), QString("(张三) AND (某大学)"));
    QVERIFY(Find<QPlainTextEdit>(&person, "expressionEdit1")->isReadOnly());
}

void WordCountFRMTest::countLinkOpensTheFilterPage() {
    TGuiFixture f;
    ServeStatistics(f);
    TWordCountFRM w(*f.ctx, Request("k2.1.1", "T"));
    w.show();
    auto* slot0 = Find<QPushButton>(&w, "countButton0");
    QVERIFY(WaitFor([&] { return slot0->text() == "120"; }));
    // Clicking a count shows the record page, switches to it, and fills the table from the first
    // page of records.
    QTest::mouseClick(slot0, Qt::LeftButton);
    auto* pages = Find<QTabWidget>(&w, "pagesTabWidget");
    QVERIFY(pages->isTabVisible(1));
    QCOMPARE(pages->currentIndex(), 1);
    auto* list = Find<QTableWidget>(&w, "recordTable");
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->item(0, 0)->text(), QString("题名r1"));
    // For r1 only the part of ORGC before the space is shown.
    QCOMPARE(list->item(0, 2)->text(), QString("北京大学"));
    QVERIFY(list->isColumnHidden(4));
    QCOMPARE(list->horizontalHeaderItem(3)->text(), QString("被引频次"));
    // The header sizes its sections once the page has been laid out.
    QTRY_VERIFY2(ColumnFitFault(list).isEmpty(), qPrintable(ColumnFitFault(list)));
    QCOMPARE(Find<QLabel>(&w, "pageTotalLabel")->text(), QString("共3页"));
    QCOMPARE(Find<QLabel>(&w, "positionLabel")->text(), QString("当前第1页/60条"));

    // Unchecking a record lowers the first count by one, from 120 to 119, and puts the record's id
    // in the struck list.
    list->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(slot0->text(), QString("119"));
    auto* struck = Find<QListWidget>(&w, "struckListWidget");
    QCOMPARE(struck->count(), 1);
    QCOMPARE(struck->item(0)->text(), QString("r2"));

    auto* tree = Find<QTreeWidget>(&w, "facetTree");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QString("全部"));
    // The facet root has four children. The first, once expanded, lists the two organizations with
    // their counts plus a catch-all third entry.
    QCOMPARE(root->childCount(), 4);
    QCOMPARE(root->child(3)->text(0), QString("前50个基金"));
    root->child(0)->setExpanded(true);
    QCOMPARE(root->child(0)->childCount(), 3);
    QCOMPARE(root->child(0)->child(0)->text(0), QString("北京大学(9)"));
    QCOMPARE(root->child(0)->child(2)->text(0), QString("其它"));
    // Unchecking an organization unchecks each record whose shown organization matches it, here
    // only r1, next to the already unchecked r2, and puts the name into excludedOrgs.
    root->child(0)->child(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(RowChecks(list), (std::vector<bool>{false, false, true}));
    QCOMPARE(Q(w.result(true).excludedOrgs), QString("北京大学"));

    f.service.clearRequests();
    // Emitting sectionClicked directly sorts by column 3, which sends a new request whose
    // sortField is RN%2ED, the percent-encoded form of "RN.D".
    list->horizontalHeader()->sectionClicked(3);
    QVERIFY(f.service.waitForRequests(1, 5000));
    QCOMPARE(Q(FieldOf(f.service.requests()[0].body, "sortField")), QString("RN%2ED"));
    QTest::mouseClick(Find<QPushButton>(&w, "nextPageButton"), Qt::LeftButton);
    QCOMPARE(Find<QLabel>(&w, "positionLabel")->text(), QString("当前第2页/60条"));
}

void WordCountFRMTest::closingReturnsTheResult() {
    TGuiFixture f;
    ServeStatistics(f);
    // The single shot fires 200 ms later, inside the modal loop that ShowStatisticsDialog runs. It
    // finds the visible window among the top-level widgets and clicks the named button, and the
    // call then returns that button's result.
    const auto closeWith = [&](const char* button) {
        QTimer::singleShot(200, [button] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* w = qobject_cast<TWordCountFRM*>(top); w && w->isVisible())
                    QTest::mouseClick(Find<QWidget>(w, button), Qt::LeftButton);
        });
        return ShowStatisticsDialog(*f.ctx, Request("k2.1.1", "数据挖掘"), nullptr);
    };
    // Both close and cancel give accepted false. Only continue accepts, returning the subject as
    // the expression with toChinese 1 and toEnglish 0.
    const TStatisticsResult closed = closeWith("closeButton");
    QVERIFY(!closed.accepted);
    const TStatisticsResult cancelled = closeWith("cancelButton");
    QVERIFY(!cancelled.accepted);
    const TStatisticsResult accepted = closeWith("continueButton");
    QVERIFY(accepted.accepted);
    QCOMPARE(Q(accepted.expression), QString("数据挖掘"));
    QCOMPARE(accepted.toChinese, 1);
    QCOMPARE(accepted.toEnglish, 0);
}

void WordCountFRMTest::diagnosticModeAddsTheLogPage() {
    // Fixture argument 1 turns on diagnostic mode, which adds a fourth page whose log box shows
    // raw answers such as the counts XML.
    TGuiFixture f(1);
    ServeStatistics(f);
    TWordCountFRM w(*f.ctx, Request("o2.1.1", "某大学"));
    w.show();
    auto* pages = Find<QTabWidget>(&w, "pagesTabWidget");
    QCOMPARE(pages->count(), 4);
    QCOMPARE(pages->tabText(3), QString("日志"));
    QVERIFY(WaitFor([&] { return TextOf(&w, "logEdit").contains("<a>120</a>"); }));
}

} // namespace norix::test

QTEST_MAIN(norix::test::WordCountFRMTest)
#include "WordCountFRMTest.moc"
