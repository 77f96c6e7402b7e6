// Wiring of the keyword push wizard: its two pages, the requests its boxes send,
// the ticked rows it hands back, and the setting that switches it off.

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "GuiFixture.h"
#include "analysis/ui/KeyWordPushFRM.h"

namespace norix::test {

namespace {

// With this form's field list the wizard is expected to search each field for the topic word and
// join them with OR, which is the query kBase spells out for the word used by every test here.
const TKeywordPushForm kForm{"TITLE,KEYWORD", "", ""};
const std::string kBase = "((TITLE:\"数据挖掘\" OR KEYWORD:\"数据挖掘\"))";

// Builds the service's XML reply with one W element per pair, Key holding the word and Value its
// index; for example {{"a", "9"}} gives <Words><W><Key>a</Key><Value>9</Value></W></Words> after
// the XML declaration.
std::string Answer(std::initializer_list<std::pair<const char*, const char*>> words) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Words>";
    for (const auto& [word, index] : words)
        out += std::string("<W><Key>") + word + "</Key><Value>" + index + "</Value></W>";
    return out + "</Words>";
}

/// Answers each KeyWordPush query with the words given for it.
void Serve(TGuiFixture& f, std::map<std::string, std::string> byQuery) {
    // A request matches only when its whole form body equals size=1000 plus the listed query. Any
    // other request, including one for an unlisted query, gets an empty body, which the filter
    // test expects to leave the list unchanged.
    f.service.on("NorixDataInterface.ashx", [byQuery](const TRecordedRequest& r) {
        for (const auto& [query, answer] : byQuery)
            if (r.body == BuildFormBody({{"size", "1000"}, {"query", query}})) return TReply::Ok(answer);
        return TReply::Ok("");
    });
}

// Reads each row as "word=index" from columns 0 and 1, e.g. "人工智能=98"; every row must have items
// in both columns.
QStringList Rows(QTableWidget* list) {
    QStringList out;
    for (int i = 0; i < list->rowCount(); ++i)
        out << list->item(i, 0)->text() + "=" + list->item(i, 1)->text();
    return out;
}

} // namespace

class KeyWordPushFRMTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheQuestionPageFirst();
    void getMoreListsTheWordsAndFiltersAskAgain();
    void continueHandsBackTheTickedWords();
    void everyOtherWayOutGivesNoWords();
    void dontShowAgainIsStoredAtOnce();
    void switchedOffWizardShowsNothing();
    void showKeywordPushRunsTheWizardModally();
};

// Before any click the wizard shows only its question page, its list is already set up with two
// headings and fixed widths, and no request has been sent.
void KeyWordPushFRMTest::showsTheQuestionPageFirst() {
    TGuiFixture f;
    TKeyWordPushFRM window(*f.ctx, "数据挖掘", kForm);
    window.show();
    QCOMPARE(window.windowTitle(), QString("推荐热词"));
    QCOMPARE(window.size(), QSize(622, 478));
    auto* icon = Find<QLabel>(&window, "titleIconLabel");
    QVERIFY(icon->isVisible() && !icon->pixmap().isNull());
    QVERIFY(icon->geometry().right() < Find<QLabel>(&window, "captionLabel")->x());
    QCOMPARE(Find<QLabel>(&window, "captionLabel")->text(), QString("推荐热词"));
    QVERIFY(Find<QWidget>(&window, "questionPage")->isVisible());
    QVERIFY(!Find<QWidget>(&window, "suggestionPage")->isVisible());
    QCOMPARE(Find<QLabel>(&window, "questionLabel")->text(),
             QString("您是否希望获得更多主题相关热词推荐，并生成其他报告？"));
    QCOMPARE(Find<QCheckBox>(&window, "dontShowCheckBox")->text(), QString("下次生成报告时不显示此向导！"));
    QCOMPARE(Find<QPushButton>(&window, "getMoreButton")->text(), QString("获得更多"));
    QVERIFY(Find<QPushButton>(&window, "questionContinueButton")->isDefault());
    auto* list = Find<QTableWidget>(&window, "wordsTableWidget");
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QString("推荐热词"));
    QCOMPARE(list->horizontalHeaderItem(1)->text(), QString("推荐指数"));
    QCOMPARE(list->columnWidth(0), 445);
    QVERIFY(list->columnWidth(1) >= 100);
    QVERIFY(list->showGrid());
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(f.service.requestCount(), size_t(0));
}

void KeyWordPushFRMTest::getMoreListsTheWordsAndFiltersAskAgain() {
    TGuiFixture f;
    // The fund filter wraps the base query in parentheses and adds AND FUNDSUPPORT:1.
    const std::string fund = "(" + kBase + ") AND FUNDSUPPORT:1";
    Serve(f, {{kBase, Answer({{"人工智能", "98"}, {"机器学习", "87"}})}, {fund, Answer({{"大数据", "5"}})}});
    TKeyWordPushFRM window(*f.ctx, "数据挖掘", kForm);
    window.show();
    ClickNearLeft(&window, "getMoreButton");
    QVERIFY(Find<QWidget>(&window, "suggestionPage")->isVisible());
    QVERIFY(Find<QPushButton>(&window, "suggestionContinueButton")->isDefault());
    auto* list = Find<QTableWidget>(&window, "wordsTableWidget");
    QCOMPARE(Rows(list), QStringList({"人工智能=98", "机器学习=87"}));
    const QString fit = ColumnFitFault(list);
    QVERIFY2(fit.isEmpty(), qPrintable(fit));
    QCOMPARE(list->item(0, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!(list->item(0, 0)->flags() & Qt::ItemIsEditable));
    // Ticking the fund box sends the fund query, whose answer replaces the two rows with one.
    ClickNearLeft(&window, "fundSupportCheckBox");
    QCOMPARE(Rows(list), QStringList({"大数据=5"}));
    ClickNearLeft(&window, "recentYearsCheckBox");
    // The recent-years filter wraps the fund query again and adds the current year and the two
    // before it: for year Y the span is YEAR:[Y-2 TO Y].
    const int year = QDate::currentDate().year();
    const std::string both =
        "(" + fund + ") AND YEAR:[" + std::to_string(year - 2) + " TO " + std::to_string(year) + "]";
    const auto requests = f.service.requests();
    // Three requests in order: the base query from the button, then the fund query, then both
    // filters; the third has no entry in Serve, so it is answered with an empty body.
    QCOMPARE(requests.size(), size_t(3));
    QCOMPARE(Q(requests[2].body), Q(BuildFormBody({{"size", "1000"}, {"query", both}})));
    QCOMPARE(Q(requests[2].query), QString("cmd=KeyWordPush"));
    // A blank answer leaves the list as it was.
    QCOMPARE(Rows(list), QStringList({"大数据=5"}));
}

void KeyWordPushFRMTest::continueHandsBackTheTickedWords() {
    TGuiFixture f;
    Serve(f, {{kBase, Answer({{"人工智能", "9"}, {"大数据", "8"}, {"机器学习", "7"}})}});
    TKeyWordPushFRM window(*f.ctx, "数据挖掘", kForm);
    window.show();
    ClickNearLeft(&window, "getMoreButton");
    auto* list = Find<QTableWidget>(&window, "wordsTableWidget");
    // Rows are ticked out of order, 2 before 0, yet the words come back in list order, joined by a
    // comma with no space.
    list->item(2, 0)->setCheckState(Qt::Checked);
    list->item(0, 0)->setCheckState(Qt::Checked);
    ClickNearLeft(&window, "combineCheckBox");
    QCOMPARE(Find<QCheckBox>(&window, "combineCheckBox")->text(), QString("和主题检索式关联"));
    QCOMPARE(Find<QLabel>(&window, "noteLabel")->text(),
             QString("注意：勾选关键词后，系统将为每一个关键词生成一份报告！"));
    ClickNearLeft(&window, "suggestionContinueButton");
    // QDialog is named because the wizard's own result() returns its words and combine flag
    // instead of the dialog code.
    QCOMPARE(window.QDialog::result(), int(QDialog::Accepted));
    QCOMPARE(Q(window.result().words), QString("人工智能,机器学习"));
    QVERIFY(window.result().combine);
}

void KeyWordPushFRMTest::everyOtherWayOutGivesNoWords() {
    TGuiFixture f;
    Serve(f, {{kBase, Answer({{"人工智能", "9"}})}});
    // Four ways out: the question page's continue button, the close picture, Esc on the first
    // page, and Esc on the suggestions page after a row and the combine box were ticked; none of
    // them may hand back words or combine.
    for (const char* way : {"questionContinueButton", "closeButton", "escape", "escapeOnSuggestions"}) {
        // Each pass builds a fresh wizard on the same fixture, so the earlier passes' requests
        // stay recorded.
        TKeyWordPushFRM window(*f.ctx, "数据挖掘", kForm);
        window.show();
        if (QString(way) == "escapeOnSuggestions") {
            ClickNearLeft(&window, "getMoreButton");
            Find<QTableWidget>(&window, "wordsTableWidget")->item(0, 0)->setCheckState(Qt::Checked);
            ClickNearLeft(&window, "combineCheckBox");
        }
        if (QString(way).startsWith("escape"))
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            ClickNearLeft(&window, way);
        QVERIFY2(!window.isVisible(), way);
        QCOMPARE(Q(window.result().words), QString());
        QVERIFY(!window.result().combine);
    }
}

void KeyWordPushFRMTest::dontShowAgainIsStoredAtOnce() {
    TGuiFixture f;
    TKeyWordPushFRM window(*f.ctx, "数据挖掘", kForm);
    window.show();
    // Each click writes the IsShow/TuiShongKey setting at once: ticked stores "0", unticked "1".
    ClickNearLeft(&window, "dontShowCheckBox");
    QCOMPARE(Q(f.ctx->settings().read("IsShow", "TuiShongKey")), QString("0"));
    ClickNearLeft(&window, "dontShowCheckBox");
    QCOMPARE(Q(f.ctx->settings().read("IsShow", "TuiShongKey")), QString("1"));
    ClickNearLeft(&window, "dontShowCheckBox");
    // Rejecting after the third tick leaves "0", so leaving the wizard keeps what the box stored.
    window.reject();
    QCOMPARE(Q(f.ctx->settings().read("IsShow", "TuiShongKey")), QString("0"));
}

void KeyWordPushFRMTest::switchedOffWizardShowsNothing() {
    TGuiFixture f;
    // The settings file must be written before ShowKeywordPush reads it.
    f.writeSettings("[IsShow]\nTuiShongKey=0\n");
    bool shown = false;
    // The zero-delay timer fires the next time events run; if a modal window were open then, it
    // records that and closes it, so the test cannot hang on a modal loop.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    // Switched off, ShowKeywordPush must return an empty result without opening the wizard or
    // sending any request.
    const TKeywordPushResult r = ShowKeywordPush(*f.ctx, "数据挖掘", nullptr, kForm);
    // Lets the pending timer fire here in case no modal loop ran it during the call.
    QApplication::processEvents();
    QVERIFY(!shown);
    QCOMPARE(Q(r.words), QString());
    QCOMPARE(f.service.requestCount(), size_t(0));
}

void KeyWordPushFRMTest::showKeywordPushRunsTheWizardModally() {
    TGuiFixture f;
    Serve(f, {{kBase, Answer({{"人工智能", "9"}, {"机器学习", "7"}})}});
    // The timer fires inside the modal loop ShowKeywordPush runs, so it drives the active wizard
    // from there; without a modal wizard the test stops, since the call would otherwise never
    // return.
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<TKeyWordPushFRM*>(QApplication::activeModalWidget());
        if (!wizard) qFatal("no wizard");
        ClickNearLeft(wizard, "getMoreButton");
        auto* list = Find<QTableWidget>(wizard, "wordsTableWidget");
        // Row 1 is the second word served, "机器学习"; the combine box stays unticked, so combine must
        // come back false.
        list->item(1, 0)->setCheckState(Qt::Checked);
        ClickNearLeft(wizard, "suggestionContinueButton");
    });
    const TKeywordPushResult r = ShowKeywordPush(*f.ctx, "数据挖掘", nullptr, kForm);
    QCOMPARE(Q(r.words), QString("机器学习"));
    QVERIFY(!r.combine);
}

} // namespace norix::test

// QTEST_MAIN makes the main function that creates the application and runs every private slot of
// the class in turn.
QTEST_MAIN(norix::test::KeyWordPushFRMTest)
#include "KeyWordPushFRMTest.moc"
