// The follows page: the list a refresh brings, news marks, opening and removing
// follows, the add-follow entry and the main window's refresh on showing the page.

#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "GuiFixture.h"
#include "analysis/ui/FollowsPage.h"
#include "app/ui/MainForm.h"
#include "base/Text.h"
#include "uikit/PictureButton.h"

using namespace norix;
using namespace norix::test;

namespace {

// Appears in the opened follow URL as "uid=9".
constexpr int kUid = 9;

// Returns the raw, still percent-encoded value of the first "name=" pair in a '&'-separated body,
// or an empty string if there is none. For example, "type=attkbi&uid=9" with "type" gives
// "attkbi".
std::string Field(const std::string& body, const std::string& name) {
    for (const std::string& pair : Split(body, "&"))
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    return {};
}

// A service with three follows, the first two with news.
void ServeFollows(TGuiFixture& f) {
    // Opening a follow builds its URL from myAttention and this uid.
    f.ctx->users().user().uid = kUid;
    f.ctx->moduleUrls().myAttention = "http://att.example/my.aspx";
    f.service.on("AttentionFactory.ashx", [](const TRecordedRequest& r) {
        // Any type other than "attkbi", such as "attdel", is answered "1". Each key's text after
        // the underscore becomes the item's label.
        if (Field(r.body, "type") != "attkbi") return TReply::Ok("1");
        return TReply::Ok("<?xml version=\"1.0\" encoding=\"utf-8\"?><A>"
                          "<B><关键词>2_某大学</关键词><检索式>ORG:\"某大学\"</检索式></B>"
                          "<B><关键词>5_石墨烯</关键词><检索式>KW:\"石墨烯\"</检索式></B>"
                          "<B><关键词>1_张三</关键词><检索式>AU:\"张三\"</检索式></B></A>");
    });
    // The counts are matched to follows by name: 12, 4 and 0.
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) {
        return TReply::Ok(
            "<?xml version=\"1.0\"?><D><I><Key>某大学</Key><Value>12</Value></I>"
            "<I><Key>石墨烯</Key><Value>4</Value></I><I><Key>张三</Key><Value>0</Value></I></D>");
    });
}

int IconOf(QListWidget* list, int row) {
    // Qt::UserRole + 1 holds the row's mark number, and Qt::UserRole holds its search expression.
    return list->item(row)->data(Qt::UserRole + 1).toInt();
}

void DoubleClick(QListWidget* list, int row) {
    // Clicks go to the viewport at the row's centre, because item rectangles are in viewport
    // coordinates.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

size_t Requests(const TGuiFixture& f, const std::string& type) {
    size_t n = 0;
    for (const TRecordedRequest& r : f.service.requests())
        n += r.path.ends_with("AttentionFactory.ashx") && Field(r.body, "type") == type;
    return n;
}

} // namespace

class FollowsPageTest : public QObject {
    Q_OBJECT
private slots:
    void refreshShowsFollowsWithNewsMarks() {
        TGuiFixture f;
        ServeFollows(f);
        // Records that 4 counts were already seen for this follow.
        f.ctx->settings().writeInt("Attention", "石墨烯", 4);
        TFollowsPage page(*f.ctx, QPixmap(), [] { return false; });
        page.show();
        page.refresh();
        QListWidget* list = page.list();
        // The marks arrive with the later counts request. Waiting only for three rows would race,
        // so the first row's mark 7 is awaited too.
        QVERIFY(WaitFor([&] { return list->count() == 3 && IconOf(list, 0) == 7; }));
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->iconSize(), QSize(64, 64));
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->item(0)->text(), QString("某大学"));
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), QString("ORG:\"某大学\""));
        QCOMPARE(IconOf(list, 1), 4); // seen 4 of 4
        QCOMPARE(IconOf(list, 2), 0);
        // An organization's follow wears the organization report's picture, with the mark.
        const QImage marked = LoadPicture(Q(f.ctx->imagePath("follow6.png"))).toImage();
        QCOMPARE(list->item(0)->icon().pixmap(64, 64).toImage().convertToFormat(marked.format()), marked);
        // Selected, the picture and its mark keep their colours: the list draws the selected mode.
        list->item(0)->setSelected(true);
        QCOMPARE(list->item(0)
                     ->icon()
                     .pixmap(QSize(64, 64), QIcon::Selected)
                     .toImage()
                     .convertToFormat(marked.format()),
                 marked);
    }

    void doubleClickOpensTheFollowAndClearsItsMark() {
        TGuiFixture f;
        ServeFollows(f);
        // The pixmap is empty and the busy callback always reports false.
        TFollowsPage page(*f.ctx, QPixmap(), [] { return false; });
        page.show();
        page.refresh();
        QListWidget* list = page.list();
        QVERIFY(WaitFor([&] { return list->count() == 3 && IconOf(list, 0) == 7; }));
        DoubleClick(list, 0);
        // The keyword keeps the key's number prefix and is percent-encoded. uid and type=2 follow
        // it, with an empty ExpandStr.
        QCOMPARE(
            f.notifier.texts("open"),
            std::vector<std::string>{"http://att.example/my.aspx?keyword=2_%e6%9f%90%e5%a4%a7%e5%ad%a6&uid=9&"
                                     "type=2&ExpandStr="});
        // After opening, the mark drops to 1 and the seen count of 12 is stored under the follow's
        // name.
        QCOMPARE(IconOf(list, 0), 1);
        QVERIFY(list->item(0)->isSelected());
        QCOMPARE(f.ctx->settings().readInt("Attention", "某大学", 0), 12);
    }

    void removeSendsOneRequestPerSelectedFollow() {
        TGuiFixture f;
        ServeFollows(f);
        TFollowsPage page(*f.ctx, QPixmap(), [] { return false; });
        page.show();
        page.refresh();
        QListWidget* list = page.list();
        QVERIFY(WaitFor([&] { return list->count() == 3; }));
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        auto* remove = page.findChild<QPushButton*>("removeButton");
        QCOMPARE(remove->text(), QString("取消关注"));
        QTest::mouseClick(remove, Qt::LeftButton);
        // One question covers the whole selection.
        QCOMPARE(f.notifier.texts("question"), std::vector<std::string>{"确定取消当前选中的关注吗?"});
        // Two selected follows produce two "attdel" requests.
        QCOMPARE(Requests(f, "attdel"), size_t(2));
        // The refresh after removing asks for the list again.
        QVERIFY(WaitFor([&] { return Requests(f, "attkbi") == 2; }));
    }

    void addFollowFromTheFormRefusesWhileBusy() {
        TGuiFixture f;
        ServeFollows(f);
        bool busy = true;
        // `busy` is captured by reference, so changing it later changes what the page sees.
        TFollowsPage page(*f.ctx, QPixmap(), [&] { return busy; });
        TFollowRequest request{2, {"", "", "石墨烯", "", ""}, "", ""};
        // While busy, the page refuses with a notice and sends nothing.
        QCOMPARE(page.AddFollowFromForm(request), TAddOutcome::Busy);
        QCOMPARE(f.notifier.texts("notice"),
                 std::vector<std::string>{"报告生成未结束，请结束后在重新生成！"});
        QCOMPARE(f.service.requestCount(), size_t(0));
        busy = false;
        // The catalogue answer here is no catalogue: the add fails with its box.
        QCOMPARE(page.AddFollowFromForm(request), TAddOutcome::Failed);
        QCOMPARE(f.notifier.texts("error"), std::vector<std::string>{"添加关注失败！"});
    }

    void showingThePageInTheMainWindowRefreshesIt() {
        TGuiFixture f;
        ServeFollows(f);
        TMainForm w(*f.ctx);
        QVERIFY(w.followsPage());
        // nav4Button switches the pager to the follows page, which triggers a refresh.
        QTest::mouseClick(w.findChild<TPictureButton*>("nav4Button"), Qt::LeftButton);
        QCOMPARE(w.pager()->currentWidget(), static_cast<QWidget*>(w.followsPage()));
        QVERIFY(WaitFor([&] { return w.followsPage()->list()->count() == 3; }));
        QTest::mouseClick(w.findChild<TPictureButton*>("nav0Button"), Qt::LeftButton);
        // Leaving through nav0 and coming back refreshes again, giving the second "attkbi".
        QTest::mouseClick(w.findChild<TPictureButton*>("nav4Button"), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return Requests(f, "attkbi") == 2; }));
    }

    void aListLeftWhileRefreshingDropsTheAnswer() {
        TGuiFixture f;
        ServeFollows(f);
        // Counts are answered only after 300 ms, so they arrive after the page is gone.
        f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) {
            return TReply::StallFor(300, "<D><I><Key>x</Key></I></D>");
        });
        {
            // The page is never shown and is destroyed at the end of this block.
            TFollowsPage page(*f.ctx, QPixmap(), [] { return false; });
            page.refresh();
            QVERIFY(WaitFor([&] { return page.list()->count() == 3; }));
        }
        // The counts arrive after the page has gone and are dropped.
        QVERIFY(WaitFor([&] { return f.service.requestCount() == 2; }));
        // Waits past the 300 ms stall so the late answer has landed.
        QTest::qWait(500);
        // The dropped answer shows no box.
        QVERIFY(f.notifier.boxes().empty());
    }
};

QTEST_MAIN(FollowsPageTest)
#include "FollowsPageTest.moc"
