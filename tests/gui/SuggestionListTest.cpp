// Wiring of the input-suggestion list: attached fields ask as they change, the
// answer opens the list under the field, a click puts the entry in place of
// the typed word, Enter and the main window's hide close it.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "GuiFixture.h"
#include "analysis/ui/SuggestionList.h"

namespace norix::test {

namespace {

// Checks TSuggestionList against a page of two QLineEdits on a panel, with the fixture's service
// answering each lookup with an AutoComplete XML list built by Answer. An attached field sends a
// request when its text changes. An answer with entries opens the list as a child of the window,
// positioned from the field's place. Choosing an entry by click or by arrow keys and Return writes
// it into the field and closes the list. Esc, Tab, Return with no choice, a click elsewhere and
// hideList also close it; the isGenerating and isReportPageShown hooks keep it shut, and detach
// stops the requests.
std::string Answer(const std::vector<std::string>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><AutoComplete>";
    // Items are inserted without XML escaping, so test entries must not contain markup characters.
    for (const std::string& item : items)
        out += "<Item>" + item + "</Item>";
    return out + "</AutoComplete>";
}

/// A report page stand-in: two fields on a panel inside the window.
struct TPage {
    // The geometry is fixed so that the list's position can be computed. The panel sits at (40,60)
    // in the window, keyword at (20,30) and org at (20,90) in the panel, and both fields are 24
    // high.
    explicit TPage(TAppContext& ctx) {
        window.resize(800, 600);
        panel = new QWidget(&window);
        panel->setGeometry(40, 60, 600, 400);
        keyword = new QLineEdit(panel);
        keyword->setGeometry(20, 30, 260, 24);
        org = new QLineEdit(panel);
        org->setGeometry(20, 90, 300, 24);
        // The list's parent is the window, not the panel, so its geometry is in window
        // coordinates.
        list = new TSuggestionList(ctx, &window);
        // Only the keyword field gets a hint text; setting the field to exactly that text sends no
        // request.
        list->attach(keyword, skKeyword, "请输入关键词");
        // org is attached as skOrganization, and its lookups go out with the query
        // cmd=OrgAutoComplete.
        list->attach(org, skOrganization);
        window.show();
    }
    QWidget window;
    QWidget* panel;
    QLineEdit* keyword;
    QLineEdit* org;
    TSuggestionList* list;
};

// Reads the list box rows whether or not the list is visible, so it can see an answer that arrived
// while the list stayed closed.
QStringList Entries(const TSuggestionList& list) {
    QStringList out;
    for (int i = 0; i < list.listBox()->count(); ++i)
        out << list.listBox()->item(i)->text();
    return out;
}

} // namespace

class SuggestionListTest : public QObject {
    Q_OBJECT
private slots:
    void answerOpensTheListUnderTheField();
    void clickReplacesTheTypedWord();
    void enterAndHideCloseTheList();
    void keysOfTheFieldWorkTheList();
    void leavingTheFieldClosesTheListAndClicksGoThrough();
    void hintTextAndBusyStatesKeepItClosed();
    void detachedFieldAsksNothing();
};

void SuggestionListTest::answerOpensTheListUnderTheField() {
    TGuiFixture f;
    f.service.always(TReply::Ok(Answer({"清华大学", "清华大学医学院"})));
    TPage page(*f.ctx);
    QVERIFY(!page.list->isVisible());
    // Each typed letter is a change that asks; WaitFor is needed because the answer arrives
    // asynchronously.
    QTest::keyClicks(page.org, "qh");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    QCOMPARE(Entries(*page.list), (QStringList{"清华大学", "清华大学医学院"}));
    // At the field's bottom edge, 13 pixels right of its left edge, as wide, 300 high.
    QCOMPARE(page.list->geometry(), QRect(40 + 20 + 13, 60 + 90 + 24, 300, 300));
    QCOMPARE(page.list->listBox()->font().pixelSize(), 16);
    QCOMPARE(page.list->listBox()->frameShape(), QFrame::NoFrame);
    const auto requests = f.service.requests();
    QVERIFY(!requests.empty());
    // The last request's query carries the organization command, so the field's attached kind
    // decides the command.
    QCOMPARE(QString::fromStdString(requests.back().query), QString("cmd=OrgAutoComplete"));
}

void SuggestionListTest::clickReplacesTheTypedWord() {
    TGuiFixture f;
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        // Only a body whose query field is exactly "lear" gets entries, so the request for "deep
        // lear" must carry just the last word; any other query gets an empty list.
        return TReply::Ok(r.body.find("query=lear&") != std::string::npos ? Answer({"learned", "learning"})
                                                                          : Answer({}));
    });
    TPage page(*f.ctx);
    page.keyword->setText("deep lear");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    QListWidget* box = page.list->listBox();
    // The click lands at the centre of the second row, "learning".
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(1)).center());
    QCOMPARE(page.keyword->text(), QString("deep  learning"));
    QVERIFY(!page.list->isVisible());
    // Closing also collapses the list's height to 0.
    QCOMPARE(page.list->height(), 0);
    // The chosen word is not asked for again, so nothing reopens the list over the page.
    QTest::qWait(200);
    // Exactly one request in all: writing the chosen entry into the field starts no new lookup.
    QCOMPARE(f.service.requestCount(), size_t(1));
    QVERIFY(!page.list->isVisible());
}

void SuggestionListTest::keysOfTheFieldWorkTheList() {
    TGuiFixture f;
    f.service.always(TReply::Ok(Answer({"清华大学", "清华大学医学院", "清华大学出版社"})));
    TPage page(*f.ctx);
    // The window must be active so that key clicks and focus reach the field.
    page.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    page.org->setFocus();
    QTest::keyClicks(page.org, "qh");
    // Two requests, one per typed letter, must have gone out before the list is checked.
    QVERIFY(f.service.waitForRequests(2, 5000));
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    const size_t asked = f.service.requestCount();
    // From no current row, three Downs and an Up go -1, 0, 1, 2, then back to 1.
    QTest::keyClick(page.org, Qt::Key_Down);
    QTest::keyClick(page.org, Qt::Key_Down);
    QTest::keyClick(page.org, Qt::Key_Down);
    QTest::keyClick(page.org, Qt::Key_Up);
    QCOMPARE(page.list->listBox()->currentRow(), 1);
    // Return with a current row replaces the field's whole text "qh" with that entry. Focus stays
    // on the field, and no new request follows.
    QTest::keyClick(page.org, Qt::Key_Return);
    QCOMPARE(page.org->text(), QString("清华大学医学院"));
    QVERIFY(!page.list->isVisible());
    QVERIFY(page.org->hasFocus());
    QTest::qWait(200);
    QCOMPARE(f.service.requestCount(), asked);

    // Esc closes it, and the field keeps the focus.
    QTest::keyClicks(page.org, " q");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    QCOMPARE(page.list->listBox()->currentRow(), -1);
    QTest::keyClick(page.org, Qt::Key_Escape);
    QVERIFY(!page.list->isVisible());
    QVERIFY(page.org->hasFocus());
}

void SuggestionListTest::leavingTheFieldClosesTheListAndClicksGoThrough() {
    TGuiFixture f;
    f.service.always(TReply::Ok(Answer({"deep learning"})));
    TPage page(*f.ctx);
    // The button at (600,500) lies outside the list's area under the field, so the click must pass
    // through to it.
    auto* button = new QPushButton("生成报告", &page.window);
    button->setGeometry(600, 500, 120, 30);
    button->show();
    page.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    QSignalSpy clicked(button, &QPushButton::clicked);

    page.keyword->setFocus();
    QTest::keyClicks(page.keyword, "deep");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    // A click on a control the list does not cover closes it and still reaches the control.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!page.list->isVisible());
    QCOMPARE(clicked.count(), 1);

    // Focus going to another field closes it too.
    page.keyword->setFocus();
    QTest::keyClicks(page.keyword, "er");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    // Tab moves focus to the next field, which alone closes the list.
    QTest::keyClick(page.keyword, Qt::Key_Tab);
    QVERIFY(!page.keyword->hasFocus());
    QVERIFY(!page.list->isVisible());
}

void SuggestionListTest::enterAndHideCloseTheList() {
    TGuiFixture f;
    f.service.always(TReply::Ok(Answer({"deep learning"})));
    TPage page(*f.ctx);
    page.keyword->setText("deep");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    // Return with no row chosen only closes the list.
    QTest::keyClick(page.keyword, Qt::Key_Return);
    QVERIFY(!page.list->isVisible());
    page.keyword->setText("deep l");
    QVERIFY(WaitFor([&] { return page.list->isVisible(); }));
    // hideList closes the list directly from code.
    page.list->hideList();
    QVERIFY(!page.list->isVisible());
}

void SuggestionListTest::hintTextAndBusyStatesKeepItClosed() {
    TGuiFixture f;
    f.service.always(TReply::Ok(Answer({"x"})));
    TPage page(*f.ctx);
    // Text equal to the hint given in attach sends no request.
    page.keyword->setText("请输入关键词");
    QTest::qWait(200);
    QCOMPARE(f.service.requestCount(), size_t(0));
    bool busy = true;
    // While isGenerating reports busy, an answer still fills the list box, but the list stays
    // hidden.
    page.list->isGenerating = [&] { return busy; };
    page.keyword->setText("deep");
    QVERIFY(WaitFor([&] { return Entries(*page.list) == QStringList{"x"}; }));
    QVERIFY(!page.list->isVisible());
    busy = false;
    // With isReportPageShown returning false, the request still goes out but the list stays
    // closed.
    page.list->isReportPageShown = [] { return false; };
    page.keyword->setText("deeper");
    QVERIFY(f.service.waitForRequests(2, 5000));
    QTest::qWait(200);
    QVERIFY(!page.list->isVisible());
    // The hook is reset to an empty function, and clearPending is called right after the text
    // change. The third request is still sent, yet its answer opens nothing.
    page.list->isReportPageShown = {};
    page.keyword->setText("deepest");
    page.list->clearPending();
    QVERIFY(f.service.waitForRequests(3, 5000));
    QTest::qWait(200);
    QVERIFY(!page.list->isVisible());
}

void SuggestionListTest::detachedFieldAsksNothing() {
    TGuiFixture f;
    TPage page(*f.ctx);
    // After detach, text changes on the field send nothing.
    page.list->detach(page.keyword);
    page.keyword->setText("deep");
    QTest::qWait(100);
    QCOMPARE(f.service.requestCount(), size_t(0));
}

} // namespace norix::test

QTEST_MAIN(norix::test::SuggestionListTest)
#include "SuggestionListTest.moc"
