// The main window's wiring: navigation, page 6, the menu, the batch window and a
// real batch run showing its rows and gauge, and closing while a report runs.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <optional>

#include "GuiFixture.h"
#include "analysis/Recommendation.h"
#include "analysis/ui/RecommendPage.h"
#include "app/ui/MainForm.h"
#include "report/ReportRun.h"
#include "report/ui/BatchListFRM.h"
#include "report/ui/ProgressPage.h"
#include "service/RequestLayer.h"
#include "uikit/PictureButton.h"
#include "uikit/WebPage.h"

using namespace norix;
using namespace norix::test;

namespace {

// The contrast ratio of two colours as accessibility guidelines define it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    // Each channel is turned into linear light: values up to 0.03928 are divided by 12.92, larger
    // ones raised to 2.4 after (v + 0.055) / 1.055; the three are then weighted by how bright each
    // one looks.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger luminance over the smaller keeps the result independent of argument order;
    // white on black gives (1 + 0.05) / (0 + 0.05) = 21, a colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One Table element per key, with KeyName k, Name "章节" + k and PingString "Q" + k, the other
// fields fixed; for key A1 the PingString is QA1, which the diagnostic test reads back in column
// 4.
std::string Catalogue(const std::vector<std::string>& keys) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><NewDataSet>";
    for (const std::string& k : keys)
        xml += "<Table><KeyName>" + k + "</KeyName><Name>章节" + k +
               "</Name><dbType>204</dbType><fmtType>f</fmtType><CacheState>1</CacheState><ResultType>@Word"
               "</ResultType><DataType>d</DataType><PingString>Q" +
               k + "</PingString><ClusterName/><OtherParam/><ecFieldName/></Table>";
    return xml + "</NewDataSet>";
}

// A WordprocessingML 2003 document with one paragraph per key holding its placeholder {#k}; for
// example A1 gives a paragraph with the text {#A1}.
std::string Template(const std::vector<std::string>& keys) {
    std::string body;
    for (const std::string& k : keys)
        body += "<w:p><w:r><w:t>{#" + k + "}</w:t></w:r></w:p>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:wordDocument "
           "xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:styles/><w:body>" +
           body + "</w:body></w:wordDocument>";
}

// A service that answers a catalogue of three chapters, two of them in the template;
// chapter A2 can be held back for a while.
void ServeReport(TGuiFixture& f, long chapterStallMs = 0) {
    // The Template folder is made before both template files are written into it with the same
    // content.
    std::filesystem::create_directories(f.file("Template"));
    for (const char* name : {"htmlmodelKey.doc", "htmlmodelKey1.doc"})
        f.dir.write(std::string("Template/") + name, Template({"A1", "A2"}));
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        // Only the catalogue command gets the three-chapter answer; every other command of this
        // endpoint, the organization suggestions for example, gets an empty body.
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? Catalogue({"A1", "A2", "B9"}) : "");
    });
    f.service.on("DataFactory.ashx", [chapterStallMs](const TRecordedRequest& r) {
        const std::string body = "<w:p><w:r><w:t>数据</w:t></w:r></w:p>";
        // A chapter is held only when a stall time is given and its request body names key=A2; A1
        // is always answered at once.
        const bool held = chapterStallMs && r.body.find("key=A2") != std::string::npos;
        return held ? TReply::StallFor(chapterStallMs, body) : TReply::Ok(body);
    });
}

} // namespace

// Each test builds its own fixture and main window; nothing but the recorded web loads is shared
// between tests.
class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: the loads list is emptied and the loader replaced by one that only
    // records addresses, so no test fetches a real page.
    void init() {
        m_loads.clear();
        SetWebPageLoader([this](TWebPage&, const QString& address) { m_loads << address; });
    }

    void navigationLoadsEachWebPageOnce() {
        TGuiFixture f;
        // The address is set before the window is built; the single load recorded later is this
        // address with ?UserId=0 appended.
        f.ctx->moduleUrls().checkNew = "http://c/check";
        TMainForm w(*f.ctx);
        auto* nav2 = w.findChild<TPictureButton*>("nav2Button");
        QVERIFY(nav2);
        QCOMPARE(nav2->accessibleName(), QString("辅助查新"));
        QTest::mouseClick(nav2, Qt::LeftButton);
        QCOMPARE(w.pager()->currentIndex(), 2);
        QTest::mouseClick(w.findChild<TPictureButton*>("nav0Button"), Qt::LeftButton);
        QCOMPARE(w.pager()->currentIndex(), 0);
        // A second visit to page 2 after the home page must not load again: m_loads keeps one
        // entry.
        QTest::mouseClick(nav2, Qt::LeftButton);
        QCOMPARE(m_loads, QStringList{"http://c/check?UserId=0"});
        // Each caption must be the accessible name of at least one picture button in the window.
        for (const char* name : {"首页", "创新报告", "辅助查新", "学术搜索", "我的关注", "前沿科技"}) {
            bool found = false;
            for (auto* b : w.findChildren<TPictureButton*>())
                found = found || b->accessibleName() == name;
            QVERIFY2(found, name);
        }
    }

    void reportIconsAndPageSixButtons() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        // Report type 1 leads to the recommendation page first, while type 2 opens its form
        // directly with the report title "定主题".
        QTest::mouseClick(w.findChild<TPictureButton*>("reportType1Button"), Qt::LeftButton);
        QCOMPARE(w.pager()->currentIndex(), int(mpRecommend));
        QTest::mouseClick(w.findChild<TPictureButton*>("reportType2Button"), Qt::LeftButton);
        QCOMPARE(w.pager()->currentIndex(), int(mpReport));
        QCOMPARE(w.findChild<QLabel*>("reportTitleLabel")->text(), QString("定主题"));
        auto* toggle = w.findChild<QPushButton*>("toggleButton");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(w.innerPager()->currentWidget(), static_cast<QWidget*>(w.progressPage()));
        // Navigation picture 1 brings the input tab back for the next visit.
        QTest::mouseClick(w.findChild<TPictureButton*>("nav1Button"), Qt::LeftButton);
        QCOMPARE(w.pager()->currentIndex(), int(mpReportTypes));
        QVERIFY(w.innerPager()->currentWidget() != w.progressPage());
        QTest::mouseClick(w.findChild<TPictureButton*>("reportType3Button"), Qt::LeftButton);
        QTest::mouseClick(w.findChild<QPushButton*>("backButton"), Qt::LeftButton);
        QCOMPARE(w.pager()->currentIndex(), int(mpReportTypes));
    }

    void addFollowSendsTheCurrentFormAfterItsInputCheck() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        // The form is reached the way the recommendation page's form choice reaches it, with no
        // user typing involved.
        w.reportIconClicked(0);
        w.recommendPage()->showReportForm();
        auto* add = w.findChild<QPushButton*>("addFollowButton");
        // Without an organization the form's own check speaks and nothing is asked.
        QTest::mouseClick(add, Qt::LeftButton);
        // The form's own input check shows a message box, and nothing is sent to the service.
        QCOMPARE(f.notifier.texts("message"), std::vector<std::string>{"请输入机构名称！"});
        QCOMPARE(f.service.requestCount(), size_t(0));

        f.notifier.clear();
        w.findChild<QLineEdit*>("JgName1Edit")->setText("清华大学");
        QTest::mouseClick(add, Qt::LeftButton);
        // Typing asks for organization suggestions; the button asks for the follow's expression.
        const auto asked = [&](const std::string& command) -> std::optional<std::string> {
            for (const TRecordedRequest& r : f.service.requests())
                if (r.target.find("cmd=" + command) != std::string::npos) return r.body;
            return std::nullopt;
        };
        // Both requests are sent asynchronously, so each is waited for and their order is left
        // open.
        QVERIFY(WaitFor([&] { return asked("Get_NorixGuanZPings").has_value(); }));
        QVERIFY(WaitFor([&] { return asked("OrgAutoComplete").has_value(); }));
        const std::string body = *asked("Get_NorixGuanZPings");
        QVERIFY2(body.find("DirType=1") != std::string::npos, body.c_str());
        // The organization is looked for in its form-encoded spelling, as the body carries it.
        QVERIFY2(body.find(EncodeFormValue("清华大学")) != std::string::npos, body.c_str());
        // The test service has no catalogue: the add fails with its message, not silently.
        QVERIFY(WaitFor([&] { return !f.notifier.texts("error").empty(); }));
        QCOMPARE(f.notifier.texts("error"), std::vector<std::string>{"添加关注失败！"});
    }

    void recommendationFillsTheOrganizationForm() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.reportIconClicked(0);
        // Tab 0 is the organization form; expand set to true must leave its topic field shown
        // after the fill.
        TRecommendFill fill;
        fill.tab = 0;
        fill.organization = "北京大学";
        fill.keyword = "石墨烯";
        fill.expand = true;
        w.recommendPage()->showReportForm();
        w.recommendPage()->fillReportForm(fill);
        QCOMPARE(w.pager()->currentIndex(), int(mpReport));
        QCOMPARE(w.findChild<QLineEdit*>("JgName1Edit")->text(), QString("北京大学"));
        QCOMPARE(w.findChild<QLineEdit*>("ZtName1Edit")->text(), QString("石墨烯"));
        QVERIFY(!w.findChild<QLineEdit*>("ZtName1Edit")->isHidden());
    }

    // The percentage reads where the bar is filled: the text is 4.5 times as bright or as dark as the fill.
    void gaugePercentageIsLegibleOnTheFill() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.gauge()->setRange(0, 4);
        w.gauge()->setValue(3); // "75%": the whole text lies on the filled part
        const QImage bar = w.gauge()->grab().toImage();
        const int mid = bar.height() / 2;
        // The pixel 8 px from the left on the middle row is taken as the fill colour; the text is
        // sought in a band 50 px wide round the centre, leaving out two rows at the top and
        // bottom.
        const QColor fill = bar.pixelColor(8, mid);
        // best starts at 1, the lowest contrast two colours can have, so a band with no text fails
        // the check.
        double best = 1;
        for (int x = bar.width() / 2 - 25; x < bar.width() / 2 + 25; ++x)
            for (int y = 2; y < bar.height() - 2; ++y)
                best = std::max(best, Contrast(fill, bar.pixelColor(x, y)));
        QVERIFY2(best >= 4.5, qPrintable(QString("contrast %1 on %2").arg(best).arg(fill.name())));
    }

    void menuItemsInOrderAndTheHelpFile() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        QStringList captions;
        for (QAction* a : w.menu()->actions())
            captions << a->text();
        QCOMPARE(captions, (QStringList{"设置(&O)", "启动批量生成报告", "我的账户", "问题反馈(&F)",
                                        "帮助文件", "在线求助", "关于(&A) ..."}));
        // Item 4 is the help file on F1 and item 5 the online help; each opens an address under
        // the service's base, recorded by the notifier in the order triggered.
        QAction* help = w.menu()->actions()[4];
        QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1));
        help->trigger();
        w.menu()->actions()[5]->trigger();
        QCOMPARE(Q(f.notifier.texts("open").at(0)), Q(f.service.baseUrl() + "help/help.doc"));
        QCOMPARE(Q(f.notifier.texts("open").at(1)), Q(f.service.baseUrl() + "help/"));
        // Windows nobody provided stay disabled; provided ones open.
        QVERIFY(!w.menu()->actions()[0]->isEnabled());
        int opened = 0;
        TMainForm::TWindows windows;
        windows.settings = [&] { ++opened; };
        w.setWindows(windows);
        QVERIFY(w.menu()->actions()[0]->isEnabled());
        w.menu()->actions()[0]->trigger();
        QCOMPARE(opened, 1);
    }

    void batchWindowIsKeptBetweenOpenings() {
        TGuiFixture f;
        TMainForm w(*f.ctx);
        // The menu item runs the batch window modally, so a zero-delay timer rejects it once its
        // loop starts and trigger can return; the same is done before the second opening.
        QTimer::singleShot(0, [&] { w.batchWindow().reject(); });
        w.menu()->actions()[1]->trigger();
        TBatchListFRM* first = &w.batchWindow();
        QCOMPARE(first->list()->topLevelItemCount(), 3); // the template's three topics
        // Watching turned on in the first instance must survive the second opening: it is the same
        // object, and its poll timer runs every 10000 ms.
        first->logic().setWatching(true);
        QTimer::singleShot(0, [&] { w.batchWindow().reject(); });
        w.openBatchWindow();
        QCOMPARE(&w.batchWindow(), first);
        QVERIFY(w.batchWindow().logic().watching());
        QCOMPARE(w.batchWindow().pollTimer().interval(), 10000);
        QVERIFY(w.batchWindow().pollTimer().isActive());
    }

    void batchRunShowsItsRowsAndGauge() {
        TGuiFixture f;
        ServeReport(f);
        // The output folder must exist and be stored as the batch's default folder before the
        // window is built; BatchList.txt with the line "3,风电" gives one row.
        const std::string out = f.dir.path() + "out/";
        std::filesystem::create_directory(out);
        f.ctx->settings().write("option", "BatchDefaultDir", out);
        f.dir.write("BatchList.txt", "3,风电\r\n");
        TMainForm w(*f.ctx);
        TBatchListFRM& batch = w.batchWindow();
        QCOMPARE(batch.list()->topLevelItemCount(), 1);
        // The start button asks for confirmation first; the recording notifier answers it, the
        // question is recorded, and the batch runs to bsDone.
        QTest::mouseClick(batch.findChild<QPushButton*>("startButton"), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return w.run().BatchState() == bsDone; }));
        QCOMPARE(f.notifier.texts("question"), std::vector<std::string>{"确定开始启动批量生成报告？"});
        QTreeWidget* rows = w.progressPage()->list();
        QCOMPARE(rows->topLevelItemCount(), 2); // B9 has no placeholder
        QCOMPARE(rows->topLevelItem(0)->text(0), QString("A1"));
        QCOMPARE(rows->topLevelItem(0)->text(2), QString("【完成】"));
        // Every chapter of the run must end without error text, and any text found is shown in the
        // failure.
        for (const auto& c : w.run().chapters())
            QVERIFY2(c->ErrorText.empty(), c->ErrorText.c_str());
        QCOMPARE(rows->topLevelItem(1)->text(2), QString("【完成】"));
        QCOMPARE(w.gauge()->maximum(), 2);
        QCOMPARE(w.gauge()->value(), 0); // back to 0 once the batch ended
        QCOMPARE(w.pager()->currentIndex(), int(mpReport));
        QCOMPARE(w.innerPager()->currentWidget(), static_cast<QWidget*>(w.progressPage()));
        QCOMPARE(w.findChild<QLabel*>("reportTitleLabel")->text(), QString("批量生成报告"));
        QCOMPARE(w.run().batchMarks().at(0), 14);
        // The first report path must exist on disk and appear in the status line.
        QVERIFY(std::filesystem::exists(w.run().batchPaths().at(0)));
        QCOMPARE(w.findChild<QLabel*>("statusLabel")->text(), "报告已写入：" + Q(w.run().batchPaths().at(0)));
        QVERIFY(!batch.list()->topLevelItem(0)->icon(0).isNull());
    }

    void aCatalogueRefusedAsPlainTextIsShownInABox() {
        TGuiFixture f;
        ServeReport(f);
        // Replaces the catalogue handler with one that answers plain text instead of XML, as a
        // refused query would.
        f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
            return TReply::Ok(r.query == "cmd=Get_NorixDir" ? "检索式语法错误：缺少右括号" : "");
        });
        TMainForm w(*f.ctx);
        TBatchModal request;
        request.ReportType = 3;
        request.ZtName = "(风电";
        // By the time RunReport returns the error box has been recorded, the run is no longer busy
        // and no report file exists.
        w.run().RunReport(request, f.file("r.doc"));
        QCOMPARE(f.notifier.texts("error"),
                 std::vector<std::string>{"语法错误，请修改检索式！\n检索式语法错误：缺少右括号"});
        QVERIFY(!w.run().busy());
        QVERIFY(!std::filesystem::exists(f.file("r.doc")));
    }

    void closingWhileAReportRunsAsksFirst() {
        TGuiFixture f;
        // A2 is held for 3000 ms, which keeps the run busy long enough to try closing.
        ServeReport(f, 3000);
        f.dir.write("BatchList.txt", "3,风电\r\n");
        f.ctx->settings().write("option", "BatchDefaultDir", f.dir.path());
        TMainForm w(*f.ctx);
        w.show();
        w.batchWindow().logic().start();
        // Chapters held by the service: a report is being generated.
        QVERIFY(WaitFor([&] { return w.run().busy(); }));
        // Answered with Cancel, the close is refused and the window stays open; the box's caption
        // is "报告正在生成" with Cancel as its default.
        f.notifier.answerQuestionsWith(TNotifier::Answer::Cancel);
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        const auto asked = f.notifier.boxes();
        QCOMPARE(Q(asked.back().caption), QString("报告正在生成"));
        QVERIFY(asked.back().cancelDefault);
        // The workers went on: the batch still completes.
        QVERIFY(WaitFor([&] { return w.run().BatchState() == bsDone; }));
        f.notifier.answerQuestionsWith(TNotifier::Answer::Ok);
        QVERIFY(w.close()); // nothing runs now: no question
        // Only the close during the first run asked; the second close found nothing running.
        QCOMPARE(f.notifier.texts("ask").size(), size_t(1));
        // Busy again and confirmed: the fetches out are waited for and the run left,
        // so that the window closes and the program can end normally.
        const auto documents = [&] {
            int count = 0;
            for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
                count += entry.path().extension() == ".doc";
            return count;
        };
        const int written = documents();
        w.show();
        w.batchWindow().logic().start();
        QVERIFY(WaitFor([&] { return w.run().busy(); }));
        // Confirmed with Ok, the close waits for the fetches and leaves the run: afterwards
        // nothing is busy, the batch state is bsDone and no new document was written.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.run().busy());
        QCOMPARE(w.run().BatchState(), bsDone);
        QCOMPARE(documents(), written);
    }

    void theCancelButtonLeavesTheRunAndWritesNothing() {
        TGuiFixture f;
        ServeReport(f, 3000);
        f.dir.write("BatchList.txt", "3,风电\r\n");
        f.ctx->settings().write("option", "BatchDefaultDir", f.dir.path());
        TMainForm w(*f.ctx);
        w.show();
        // The cancel button stays disabled until a run is busy, and enabling it may come after the
        // busy flag, so both are waited for.
        auto* cancel = w.findChild<QPushButton*>("cancelRun");
        QVERIFY(cancel);
        QVERIFY(!cancel->isEnabled());
        w.batchWindow().logic().start();
        QVERIFY(WaitFor([&] { return w.run().busy() && cancel->isEnabled(); }));
        QTreeWidget* rows = w.progressPage()->list();
        // Row 1 is A2, still held by the service, so it shows the waiting text.
        QCOMPARE(rows->topLevelItem(1)->text(2), QString("等待..."));
        // The click ends the run before it returns: nothing is busy, the button is disabled again
        // and no .doc exists in the folder.
        cancel->click();
        QVERIFY(!w.run().busy());
        QVERIFY(!cancel->isEnabled());
        for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
            QVERIFY2(entry.path().extension() != ".doc", entry.path().c_str());
        // A1 is answered at once and may be back before the click; A2 is held.
        QCOMPARE(rows->topLevelItemCount(), 2);
        const QString first = rows->topLevelItem(0)->text(2);
        QVERIFY2(first == "【已取消】" || first == "【完成】", qPrintable(first));
        QCOMPARE(rows->topLevelItem(1)->text(2), QString("【已取消】"));
    }

    void diagnosticModeShowsQueriesErrorsAndTheChapterDetail() {
        // Diagnostic mode 1 gives the list six columns with these widths, column 3 hidden and
        // counted as 0, and shows the info pane.
        TGuiFixture f(1);
        ServeReport(f);
        f.dir.write("BatchList.txt", "3,风电\r\n");
        f.ctx->settings().write("option", "BatchDefaultDir", f.dir.path());
        TMainForm w(*f.ctx);
        w.show();
        QTreeWidget* rows = w.progressPage()->list();
        const int widths[] = {120, 370, 100, 0, 400, 400};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(rows->isColumnHidden(i) ? 0 : rows->columnWidth(i), widths[i]);
        QVERIFY(!w.progressPage()->info()->isHidden());
        w.batchWindow().logic().start();
        QVERIFY(WaitFor([&] { return w.run().BatchState() == bsDone; }));
        // Column 4 shows the chapter's PingString, QA1 for A1 by the catalogue above.
        QCOMPARE(rows->topLevelItem(0)->text(4), QString("QA1"));
        QVERIFY(w.progressPage()->info()->toPlainText().contains("KeyName:=A1======当前进度:"));
        rows->setFocus();
        // Selecting row 1 replaces the pane's text with A2's detail, which includes its PingString
        // and the chapter's result text.
        rows->setCurrentItem(rows->topLevelItem(1));
        QVERIFY(w.progressPage()->info()->toPlainText().startsWith("KeyName：A2\n"));
        QVERIFY(w.progressPage()->info()->toPlainText().contains("PingString："));
        QVERIFY(w.progressPage()->info()->toPlainText().contains("数据")); // the chapter's result text
    }

    void normalModeHidesTheDiagnosticColumnsAndPane() {
        // Without diagnostic mode column 1 takes 790 px, columns 3 to 5 are hidden and the info
        // pane stays hidden.
        TGuiFixture f;
        TMainForm w(*f.ctx);
        QTreeWidget* rows = w.progressPage()->list();
        QCOMPARE(rows->columnWidth(1), 790);
        for (int i : {3, 4, 5})
            QVERIFY(rows->isColumnHidden(i));
        QVERIFY(w.progressPage()->info()->isHidden());
    }

private:
    // The addresses the loader was asked to load, emptied before each test by init.
    QStringList m_loads;
};

// QTEST_MAIN makes the main function that creates the application and runs every private slot,
// calling init before each.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
