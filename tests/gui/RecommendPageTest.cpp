// The topic recommendation page in the main window: the method pictures, the
// search and its list, and a double click that fills the report form.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "GuiFixture.h"
#include "analysis/ui/RecommendPage.h"
#include "app/ui/MainForm.h"
#include "uikit/PictureButton.h"

using namespace norix;
using namespace norix::test;

namespace {

// Returns the column 0 text of each top-level row, in order.
QStringList Rows(QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0);
    return rows;
}

// Opens the recommendation of report icon `tag` and searches `word`.
void Search(TMainForm& w, int tag, const QString& word) {
    Click(&w, qPrintable(QString("reportType%1Button").arg(tag)));
    TRecommendPage* page = w.recommendPage();
    Click(page, "recommendMethodButton");
    page->topicEdit()->setText(word);
    Click(page, "searchButton");
}

} // namespace

class RecommendPageTest : public QObject {
    Q_OBJECT
private slots:
    void organizationSearchAndChoice() {
        TGuiFixture f;
        // The reply holds one plain Key and one Key with n and c children. The list shows three
        // top-level rows: each child's text becomes a row of its own.
        f.service.always(
            TReply::Ok("<?xml version=\"1.0\"?><R><Key>北京大学</Key><Key><n>清华大学</n><c>120</c>"
                       "</Key></R>"));
        TMainForm w(*f.ctx);
        w.show();
        TRecommendFill filled;
        int fills = 0;
        // The fill callback is replaced with a recorder. At call time it checks that the main
        // pager already shows the report page, so the page switch must happen before the fill.
        w.recommendPage()->fillReportForm = [&](const TRecommendFill& fill) {
            filled = fill;
            ++fills;
            QCOMPARE(w.pager()->currentIndex(), int(mpReport));
        };
        Click(&w, "reportType0Button");
        QCOMPARE(w.pager()->currentWidget(), static_cast<QWidget*>(w.recommendPage()));
        QCOMPARE(w.recommendPage()->pager()->currentIndex(), 0);
        Search(w, 0, "石墨烯");
        TRecommendPage* page = w.recommendPage();
        QCOMPARE(page->pager()->currentIndex(), 1);
        QCOMPARE(Rows(page->results()), (QStringList{"北京大学", "清华大学", "120"}));
        QVERIFY(page->results()->isVisible());
        QVERIFY(!page->loading()->isVisible());
        QVERIFY(page->results()->isHeaderHidden());
        QCOMPARE(page->results()->columnWidth(0), 600);
        QCOMPARE(page->results()->toolTip(), QString("双击推荐信息进入报告页面！"));
        // The request body must carry `qstr` with the searched word quoted and percent-encoded. An
        // organization search must end the body with `showup=true&`.
        QVERIFY(f.service.requests().at(0).body.find("qstr=%22%E7%9F%B3%E5%A2%A8%E7%83%AF%22&") !=
                std::string::npos);
        QVERIFY(f.service.requests().at(0).body.ends_with("showup=true&"));

        QTreeWidgetItem* row = page->results()->topLevelItem(1);
        const QRect rect = page->results()->visualItemRect(row);
        // A single click selects the row before the double click. Double-clicking row 1 must fill
        // the form exactly once, with tab 0, that row's organization, the searched keyword and
        // expand set.
        QTest::mouseClick(page->results()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(page->results()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(fills, 1);
        QCOMPARE(filled.tab, 0);
        QCOMPARE(QString::fromStdString(filled.organization), QString("清华大学"));
        QCOMPARE(QString::fromStdString(filled.keyword), QString("石墨烯"));
        QVERIFY(filled.expand);
    }

    void personSearchAsksForExperts() {
        TGuiFixture f;
        f.service.always(TReply::Ok(""));
        TMainForm w(*f.ctx);
        // A person search sends `showup=false&`. An empty reply still yields a single row reading
        // "0".
        Search(w, 1, "a b");
        QVERIFY(f.service.requests().at(0).body.ends_with("showup=false&"));
        QCOMPARE(Rows(w.recommendPage()->results()), QStringList{"0"});
        // Coming back through the icon starts at the method page again; the first picture clears.
        Click(&w, "reportType1Button");
        QCOMPARE(w.recommendPage()->pager()->currentIndex(), 0);
        Click(w.recommendPage(), "recommendMethodButton");
        QVERIFY(w.recommendPage()->topicEdit()->text().isEmpty());
        QCOMPARE(w.recommendPage()->results()->topLevelItemCount(), 0);
    }

    // A blank word gives an error and sends nothing. Return in the topic edit searches as well, so
    // it raises a second error.
    void blankWordWarnsAndSendsNothing() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        Search(w, 0, "   ");
        QCOMPARE(f.notifier.texts("error"), std::vector<std::string>{"请输入主题词！"});
        QCOMPARE(f.service.requestCount(), size_t(0));
        QTest::keyClick(w.recommendPage()->topicEdit(), Qt::Key_Return);
        QCOMPARE(f.notifier.texts("error").size(), size_t(2));
    }

    void failedRequestLeavesAnEmptyList() {
        TGuiFixture f;
        // The connection closes without a reply. The test expects an empty list and no message
        // box.
        f.service.always(TReply::CloseConnection());
        TMainForm w(*f.ctx);
        Search(w, 0, "x");
        QCOMPARE(w.recommendPage()->results()->topLevelItemCount(), 0);
        QVERIFY(f.notifier.boxes().empty());
    }

    // Each report type's pictures say what they lead to: the recommendation, or the report form.
    void methodPicturesFollowTheReportType_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("recommendName");
        QTest::addColumn<QString>("recommendFile");
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("formFile");
        QTest::newRow("organization") << 0 << "推荐机构"
                                      << "tj1.png"
                                      << "填写机构报告"
                                      << "tj3.png";
        QTest::newRow("person") << 1 << "推荐专家"
                                << "tj2.png"
                                << "填写人物报告"
                                << "tj4.png";
    }
    void methodPicturesFollowTheReportType() {
        QFETCH(int, tag);
        QFETCH(QString, recommendName);
        QFETCH(QString, recommendFile);
        QFETCH(QString, formName);
        QFETCH(QString, formFile);
        TGuiFixture f;
        TMainForm w(*f.ctx);
        // The other type first: the pictures must change with the type, not stay as first made.
        Click(&w, qPrintable(QString("reportType%1Button").arg(1 - tag)));
        Click(&w, qPrintable(QString("reportType%1Button").arg(tag)));
        const auto check = [&](const char* name, const QString& spoken, const QString& file) {
            auto* button = Find<TPictureButton>(w.recommendPage(), name);
            QCOMPARE(button->accessibleName(), spoken);
            // The expected picture comes from the fixture's images folder, and `QImage ==`
            // compares the two pixel by pixel.
            const QImage shipped = LoadPicture(Q(f.file("images/" + file.toStdString()))).toImage();
            QVERIFY(!shipped.isNull());
            QVERIFY2(button->picture().toImage() == shipped, qPrintable(file));
        };
        check("recommendMethodButton", recommendName, recommendFile);
        check("formMethodButton", formName, formFile);
        // The form picture skips the recommendation and opens the report page directly.
        Click(w.recommendPage(), "formMethodButton");
        QCOMPARE(w.pager()->currentIndex(), int(mpReport));
    }

    void methodAndBackButtons() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        Click(&w, "reportType0Button");
        Click(w.recommendPage(), "formMethodButton");
        QCOMPARE(w.pager()->currentIndex(), int(mpReport));
        Click(&w, "reportType1Button");
        // The back picture returns the main pager to the report-types page.
        Click(w.recommendPage(), "recommendBackButton");
        QCOMPARE(w.pager()->currentIndex(), int(mpReportTypes));
    }
};

// `QTEST_MAIN` builds the application and runs the slots. The `.moc` include is needed for the
// Q_OBJECT class declared in this file.
QTEST_MAIN(RecommendPageTest)
#include "RecommendPageTest.moc"
