// Wiring of the report input tab: hints and upper case in the fields, expand
// buttons and the options panel, the option boxes, navigation buttons, the fund
// lists, the generate and add-follow buttons, and its place in the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "../report/ReportFormsFakeDialogs.h"
#include "GuiFixture.h"
#include "app/ui/MainForm.h"
#include "report/ReportForms.h"
#include "report/ReportRun.h"
#include "report/ui/ReportInputPageView.h"
#include "uikit/PictureButton.h"

using namespace norix;
using namespace norix::test;
using F = TFormField;

namespace {

// Builds the object name by appending "Edit" to the field name, so "ZtName3" finds the line edit
// named "ZtName3Edit".
QLineEdit* Edit(QWidget* w, const char* field) {
    return Find<QLineEdit>(w, QString(field) + "Edit");
}

// Tells a field that shows its hint from one holding real text by the text colour alone: grey
// means hint. The tests below use this in place of reading the text.
bool Grey(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Text) == QColor(Qt::gray);
}

/// A page on its own, with a run of its own, as the main window holds it.
struct TPageFixture {
    // Members are built in declaration order (f, run, view, dialogs), so f.ctx exists before run
    // draws its services from it, and run exists before view takes it by reference. dialogs is
    // built last, which is why it is handed to the view here in the body and not in the
    // initialiser list.
    TPageFixture()
        : run(f.ctx->appDir(), f.ctx->settings(), f.ctx->layer(), f.ctx->data(), f.ctx->users(),
              f.ctx->notifier(), f.ctx->errors(), f.ctx->log(), f.ctx->poster(), f.ctx->pool()),
          view(*f.ctx, run) {
        view.setFormDialogs(dialogs);
        // Every page fixture gets the same window size, so the fixed pixel heights and positions
        // checked below are measured against the same layout each time.
        view.resize(1026, 419);
        view.show();
        view.activateWindow();
        // Clicks, focus changes and key clicks in the tests need an active window. On failure
        // QVERIFY returns from this constructor early.
        QVERIFY(QTest::qWaitForWindowActive(&view));
    }
    // The shared GUI environment: context, settings, notifier and recorded service that the run
    // and the page use.
    TGuiFixture f;
    // The page's own run, which the page acts on. Template choices made on the page, such as the
    // recommended box, can be read back from it.
    TReportRun run;
    TReportInputPageView view;
    // Scripted dialogs. The navigation test sets the answer the navigation dialog gives and reads
    // which kinds were asked for.
    TScriptedFormDialogs dialogs;
};

} // namespace

class ReportInputPageTest : public QObject {
    Q_OBJECT
private slots:
    // The page opens on the topic form. The topic field starts empty, with its hint as placeholder
    // in grey. A click clears the placeholder and the grey. Letters typed in lower case are stored
    // in upper case, both in the edit and in the page logic.
    void fieldsShowHintsAndKeepTypedLettersUpperCase() {
        TPageFixture p;
        QLineEdit* topic = Edit(&p.view, "ZtName3");
        QCOMPARE(p.view.formPager()->currentIndex(), int(ftTopic));
        QCOMPARE(topic->text(), QString());
        QCOMPARE(topic->placeholderText(), Q(HintText(3)));
        QVERIFY(Grey(topic));
        QCOMPARE(topic->accessibleName(), QString("关键词"));

        QTest::mouseClick(topic, Qt::LeftButton);
        QCOMPARE(topic->text(), QString());
        QCOMPARE(topic->placeholderText(), QString());
        QVERIFY(!Grey(topic));
        topic->setFocus();
        QTest::keyClicks(topic, "deep learning");
        QCOMPARE(topic->text(), QString("DEEP LEARNING"));
        QCOMPARE(Q(p.view.logic().text(F::ZtName3)), QString("DEEP LEARNING"));

        // Leaving an emptied field brings the hint back.
        topic->clear();
        QLineEdit* discipline = Edit(&p.view, "XkName3");
        // Expands the topic form so that its secondary discipline field is shown and can take the
        // focus that draws it away from the topic field.
        p.view.logic().toggleExpanded(ftTopic);
        discipline->setFocus();
        // Waits up to 2000 ms because the hint comes back only once the focus change has been
        // handled.
        QVERIFY(WaitFor([&] { return topic->placeholderText() == Q(HintText(3)); }, 2000));
        QCOMPARE(topic->text(), QString());
        QVERIFY(Grey(topic));

        // A key pressed in a field that shows its hint starts it afresh.
        QTest::keyClicks(discipline, "tp");
        // Shows that the hint text is not kept in front of the typed keys: the field holds only
        // "TP".
        QCOMPARE(discipline->text(), QString("TP"));
    }

    // Text set by code, not typed, goes to the logic as it stands ("learning" stays lower case),
    // counts as filled and drops the grey hint colour.
    void textsSetByOthersReachThePage() {
        TPageFixture p;
        QLineEdit* topic = Edit(&p.view, "ZtName3");
        topic->setText("learning");
        QCOMPARE(Q(p.view.logic().text(F::ZtName3)), QString("learning"));
        QVERIFY(p.view.logic().filled(F::ZtName3));
        QVERIFY(!Grey(topic));
    }

    void expandButtonsShowSecondaryFieldsAndTheOptions() {
        TPageFixture p;
        int hidden = 0;
        // Counts how often the page asks for suggestion lists to be hidden. Expanding the
        // organization form must not ask, and expanding the topic form asks exactly once.
        p.view.onHideSuggestions = [&] { ++hidden; };
        p.view.selectForm(ftOrganization);
        auto* up = Find<QToolButton>(&p.view, "UpBut1Button");
        QCOMPARE(up->toolTip(), QString("显示报告生成要素扩展选项"));
        QWidget* options = Find<QWidget>(&p.view, "optionsPanel");
        QVERIFY(Edit(&p.view, "ZtName1")->isHidden());
        QVERIFY(options->isHidden());
        // Collapsed, the organization form keeps the pager at 90 px. Expanding it shows its
        // secondary fields and the options panel and grows the pager to 202 px.
        QCOMPARE(p.view.formPager()->height(), 90);

        QTest::mouseClick(up, Qt::LeftButton);
        QVERIFY(!Edit(&p.view, "ZtName1")->isHidden());
        QVERIFY(!Edit(&p.view, "XkName1")->isHidden());
        QVERIFY(options->isVisible());
        QCOMPARE(p.view.formPager()->height(), 202);
        QCOMPARE(hidden, 0);

        // Discipline keeps the panel; the fund form hides it and moves the button up.
        p.view.selectForm(ftDiscipline);
        QVERIFY(options->isVisible());
        p.view.selectForm(ftFund);
        QVERIFY(options->isHidden());
        auto* generate = Find<TPictureButton>(&p.view, "generateButton");
        // On the fund form the options panel is hidden and the generate button moves up to y = 50.
        // Elsewhere it sits at y = 100, as in the geometry table below.
        QCOMPARE(generate->y(), 50);
        // Below the collapsed fund form's edge nothing is left for Tab to reach.
        const char* fundExtras[] = {"QsfxCheckBox", "QsfxName4Edit", "BYearComboBox", "EYearComboBox",
                                    "NumberComboBox"};
        // Each fund-only control must be hidden, not just clipped, while the form is collapsed.
        // The loop passes the control's name as the failure message.
        for (const char* extra : fundExtras)
            QVERIFY2(Find<QWidget>(&p.view, extra)->isHidden(), extra);
        // Expand buttons are numbered by form index plus one (compare pageGeometry), so
        // UpBut4Button belongs to the fund form, and expanding it grows the pager to 324 px.
        QTest::mouseClick(Find<QToolButton>(&p.view, "UpBut4Button"), Qt::LeftButton);
        QCOMPARE(p.view.formPager()->height(), 324);
        QVERIFY(!Edit(&p.view, "ZtName4")->isHidden());
        for (const char* extra : fundExtras)
            QVERIFY2(!Find<QWidget>(&p.view, extra)->isHidden(), extra);

        p.view.selectForm(ftTopic);
        QTest::mouseClick(Find<QToolButton>(&p.view, "UpBut3Button"), Qt::LeftButton);
        // The hide-suggestions callback fired on the topic expand, and only there.
        QCOMPARE(hidden, 1);
        QCOMPARE(p.view.formPager()->height(), 160);
    }

    // The pager's height and the buttons below it, per form and expansion.
    void pageGeometry_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<int>("pagerHeight");
        QTest::addColumn<int>("generateTop");
        QTest::addColumn<int>("followTop");
        QTest::newRow("organization") << int(ftOrganization) << false << 90 << 100 << 104;
        QTest::newRow("organization expanded") << int(ftOrganization) << true << 202 << 100 << 104;
        QTest::newRow("person expanded") << int(ftPerson) << true << 237 << 100 << 104;
        QTest::newRow("topic expanded") << int(ftTopic) << true << 160 << 100 << 104;
        QTest::newRow("fund") << int(ftFund) << false << 90 << 50 << 76;
        QTest::newRow("fund expanded") << int(ftFund) << true << 324 << 50 << 76;
        QTest::newRow("discipline") << int(ftDiscipline) << false << 90 << 100 << 104;
        QTest::newRow("combined") << int(ftCombined) << false << 202 << 100 << 104;
    }
    void pageGeometry() {
        QFETCH(int, tab);
        QFETCH(bool, expand);
        QFETCH(int, pagerHeight);
        QFETCH(int, generateTop);
        QFETCH(int, followTop);
        TPageFixture p;
        // From another form, so that nothing is left as the form under test would leave it.
        p.view.selectForm(tab == ftFund ? ftTopic : ftFund);
        p.view.selectForm(tab);
        // The button name uses tab + 1, e.g. tab 3 (fund) clicks UpBut4Button.
        if (expand)
            QTest::mouseClick(Find<QToolButton>(&p.view, QString("UpBut%1Button").arg(tab + 1)),
                              Qt::LeftButton);
        QCOMPARE(p.view.formPager()->height(), pagerHeight);
        QCOMPARE(Find<TPictureButton>(&p.view, "generateButton")->y(), generateTop);
        QCOMPARE(Find<QPushButton>(&p.view, "addFollowButton")->y(), followTop);
    }

    // Every grey hint shows whole in its field: the point at the field's right edge lies past its end.
    void hintsShowWhole_data() {
        QTest::addColumn<int>("form");
        for (int form = 0; form < 6; ++form)
            QTest::addRow("form %d", form) << form;
    }
    void hintsShowWhole() {
        QFETCH(int, form);
        TPageFixture p;
        p.view.selectForm(form);
        // Expands forms 0 to 3 through the logic before checking; forms 4 and 5 are checked as
        // they open.
        if (form < 4) p.view.logic().toggleExpanded(form);
        int checked = 0;
        for (int i = 0; i < kFormFieldCount; ++i) {
            QLineEdit* edit = p.view.fieldEdit(TFormField(i));
            // Only visible fields that show their hint are measured. Typed or hidden fields are
            // skipped.
            if (!edit->isVisible() || !Grey(edit)) continue;
            edit->setCursorPosition(0);
            // Takes the character position found 6 px inside the right edge at mid-height. If it
            // equals the text length, no character of the text lies beyond that point.
            const int shown = edit->cursorPositionAt(QPoint(edit->width() - 6, edit->height() / 2));
            QVERIFY2(
                shown == edit->text().size(),
                qPrintable(
                    QString("%1 shows %2 of \"%3\"").arg(edit->objectName()).arg(shown).arg(edit->text())));
            // The hint may be set smaller than typed text, but not below 9 px.
            QVERIFY(edit->font().pixelSize() >= 9);
            ++checked;
        }
        // Guards against the loop passing without having measured a single field.
        QVERIFY(checked > 0);
        // Typed text is set at the usual size again.
        QLineEdit* first = p.view.fieldEdit(TabFields(form).front());
        first->setFocus();
        QTest::keyClicks(first, "ab");
        QCOMPARE(first->font().pixelSize(), 13);
    }

    // Fund, combined and discipline hide the four journal index boxes and the two row labels, no more.
    void rowsWithoutTheirLabels_data() {
        QTest::addColumn<int>("form");
        QTest::newRow("fund") << int(ftFund);
        QTest::newRow("combined") << int(ftCombined);
        QTest::newRow("discipline") << int(ftDiscipline);
    }
    // Only the named journal index boxes and the two row labels are hidden on these three forms.
    // The default boxes and the CP box stay, so the rows keep their controls without a label.
    void rowsWithoutTheirLabels() {
        QFETCH(int, form);
        TPageFixture p;
        p.view.selectForm(form);
        for (const char* gone : {"journalRowLabel", "conferenceRowLabel", "journalSCCheckBox",
                                 "journalEICheckBox", "journalMECheckBox", "journalSSCheckBox"})
            QVERIFY2(Find<QWidget>(&p.view, gone)->isHidden(), gone);
        for (const char* kept :
             {"journalDefaultCheckBox", "conferenceDefaultCheckBox", "conferenceCPCheckBox"})
            QVERIFY2(!Find<QWidget>(&p.view, kept)->isHidden(), kept);
    }

    void optionBoxesFollowTheRowRules() {
        TPageFixture p;
        p.view.logic().toggleExpanded(ftTopic);
        auto* peking = Find<QCheckBox>(&p.view, "core1CheckBox");
        auto* academy = Find<QCheckBox>(&p.view, "core4CheckBox");
        auto* byDefault = Find<QCheckBox>(&p.view, "coreDefaultCheckBox");
        QCOMPARE(peking->text(), QString("北大"));
        // Ticking codes 1 and 4 unticks the default box, and the logic reports the ticked codes
        // joined by commas, "1,4".
        QTest::mouseClick(peking, Qt::LeftButton);
        QTest::mouseClick(academy, Qt::LeftButton);
        QVERIFY(!byDefault->isChecked());
        QCOMPARE(Q(p.view.logic().HxkOptions()), QString("1,4"));
        // Ticking the default clears every code box and leaves the option string empty.
        QTest::mouseClick(byDefault, Qt::LeftButton);
        QVERIFY(!peking->isChecked() && !academy->isChecked());
        QCOMPARE(Q(p.view.logic().HxkOptions()), QString());
        QTest::mouseClick(byDefault, Qt::LeftButton); // clearing it alone ticks it again
        QVERIFY(byDefault->isChecked());
        QCOMPARE(byDefault->accessibleName(), QString("中文核心刊限定默认设置"));

        // The core lists are shown as 南大, 北大, 社科院, 中科院, 中信所.
        QList<int> xs;
        // The x positions must rise in the order 3, 1, 5, 4, 2, which is the left-to-right order
        // the checkbox codes are laid out in.
        for (const char* code : {"3", "1", "5", "4", "2"})
            xs << Find<QCheckBox>(&p.view, QString("core%1CheckBox").arg(code))->x();
        QVERIFY(std::is_sorted(xs.begin(), xs.end()));

        auto* cp = Find<QCheckBox>(&p.view, "conferenceCPCheckBox");
        // Ticking CP and then unticking it leaves the conference default unticked. Only clicking a
        // default box off by itself makes it tick again.
        QTest::mouseClick(cp, Qt::LeftButton);
        QTest::mouseClick(cp, Qt::LeftButton);
        QVERIFY(!Find<QCheckBox>(&p.view, "conferenceDefaultCheckBox")->isChecked());

        auto* recommended = Find<QCheckBox>(&p.view, "recommendedCheckBox");
        QCOMPARE(recommended->text(), QString("推荐机构及人物"));
        QVERIFY(recommended->isChecked());
        // The recommended box starts ticked, and unticking it reaches the run's template settings,
        // not just the page.
        QTest::mouseClick(recommended, Qt::LeftButton);
        QVERIFY(!p.run.templates().recommended());
    }

    void rowsFollowTheReportType() {
        TPageFixture p;
        auto* journal = Find<QLabel>(&p.view, "journalRowLabel");
        auto* follow = Find<QPushButton>(&p.view, "addFollowButton");
        // The person form titles the journal and conference rows for scholars' international
        // output and shows the add-follow button.
        p.view.selectForm(ftPerson);
        QCOMPARE(journal->text(), QString("国内学者国际期刊发文："));
        QCOMPARE(Find<QLabel>(&p.view, "conferenceRowLabel")->text(), QString("国内学者国际会议发文："));
        QVERIFY(!follow->isHidden());
        // The combined form hides the add-follow button along with the journal row label and its
        // boxes.
        p.view.selectForm(ftCombined);
        QVERIFY(follow->isHidden());
        QVERIFY(journal->isHidden());
        QVERIFY(Find<QCheckBox>(&p.view, "journalSCCheckBox")->isHidden());
        // The discipline form drops the keyword row but keeps add-follow.
        p.view.selectForm(ftDiscipline);
        QVERIFY(Find<QCheckBox>(&p.view, "keywordTITLECheckBox")->isHidden());
        QVERIFY(Find<QLabel>(&p.view, "keywordRowLabel")->isHidden());
        QVERIFY(!follow->isHidden());
    }

    void navigationButtonsOpenTheDialogOfTheirKind() {
        TPageFixture p;
        p.view.selectForm(ftOrganization);
        // On the collapsed organization form the organization field's navigation button exists but
        // is hidden. The fund-analysis field has no navigation button at all, so findChild is used
        // because it returns null instead of failing.
        QVERIFY(Find<QToolButton>(&p.view, "JgName1NavButton")->isHidden());
        QVERIFY(!p.view.findChild<QToolButton*>("QsfxName4NavButton"));
        p.view.logic().toggleExpanded(ftOrganization);
        // The scripted navigation dialog answers "TP3" on its next call.
        p.dialogs.navigationChoice = "TP3";
        QTest::mouseClick(Find<QToolButton>(&p.view, "XkName1NavButton"), Qt::LeftButton);
        QCOMPARE(p.dialogs.navigateAsked.size(), size_t(1));
        // The discipline field's button asks for a discipline-kind dialog exactly once. The answer
        // is written into that field in normal colour, and the page remembers the field as the
        // navigation target.
        QCOMPARE(p.dialogs.navigateAsked[0].first, int(nkDiscipline));
        QCOMPARE(Edit(&p.view, "XkName1")->text(), QString("TP3"));
        QVERIFY(!Grey(Edit(&p.view, "XkName1")));
        QCOMPARE(p.view.navigationField(), Edit(&p.view, "XkName1"));

        QLineEdit* field = Edit(&p.view, "XkName1");
        // The dialog goes right under the field with its right edge 4 px left of the field's right
        // edge. For a 300 px dialog under a field at global (100, 50) sized 400 × 22, that gives
        // (100 + 400 − 304, 50 + 22) = (196, 72).
        const QPoint at = TReportInputPageView::NavigationDialogPos(*field, 300);
        const QPoint corner = field->mapToGlobal(QPoint(0, 0));
        QCOMPARE(at, QPoint(corner.x() + field->width() - 304, corner.y() + field->height()));
    }

    void fundListsAreFilledAndChosen() {
        TPageFixture p;
        p.view.selectForm(ftFund);
        auto* begin = Find<QComboBox>(&p.view, "BYearComboBox");
        auto* end = Find<QComboBox>(&p.view, "EYearComboBox");
        auto* count = Find<QComboBox>(&p.view, "NumberComboBox");
        const int year = QDate::currentDate().year();
        // The begin list starts at 2005 (index 0, checked below) and runs to the current year Y,
        // so it holds Y − 2004 entries. It defaults to Y − 2, and the end year defaults to Y.
        QCOMPARE(begin->count(), year - 2004);
        QCOMPARE(begin->currentText(), QString::number(year - 2));
        QCOMPARE(end->currentText(), QString::number(year));
        // The count list has 40 entries and defaults to 50.
        QCOMPARE(count->count(), 40);
        QCOMPARE(count->currentText(), QString("50"));
        QVERIFY(!begin->isEditable());
        begin->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which only a user's pick raises, so the test
        // emits it by hand for the logic to take the new year.
        emit begin->activated(0);
        QCOMPARE(p.view.logic().beginYear(), 2005);
        // The fund-analysis box switches trend analysis on in the logic.
        QTest::mouseClick(Find<QCheckBox>(&p.view, "QsfxCheckBox"), Qt::LeftButton);
        QVERIFY(p.view.logic().trendAnalysis());
    }

    void generateAndAddFollowButtons() {
        TPageFixture p;
        int follows = 0;
        p.view.onAddFollow = [&] { ++follows; };
        p.view.selectForm(ftDiscipline);
        auto* generate = Find<TPictureButton>(&p.view, "generateButton");
        QCOMPARE(generate->accessibleName(), QString("生成报告"));
        // With the discipline field empty, generating stops with a message and no save dialog is
        // asked for.
        QTest::mouseClick(generate, Qt::LeftButton);
        QCOMPARE(p.f.notifier.texts("message"), std::vector<std::string>{"请输入学科名称！"});

        p.view.logic().setText(F::XkName5, "TP3");
        // Queues "d.doc" as the answer to the next save-file dialog, so the second click can go on
        // to a request.
        p.f.dialogs.answer(p.f.file("d.doc"));
        QTest::mouseClick(generate, Qt::LeftButton);
        QCOMPARE(p.f.dialogs.asked().size(), size_t(1));
        // The suggested file name starts with the discipline text followed by "_学科报告_".
        QVERIFY(p.f.dialogs.asked()[0].start.starts_with("TP3_学科报告_"));
        QCOMPARE(p.view.forms().currentRequest().XkName, std::string("TP3"));
        bool asked = false;
        // The run must have sent a Get_…Dir request whose body carries the discipline as
        // XkName=TP3. The loop stops checking once one matching request is found.
        for (const TRecordedRequest& r : p.f.service.requests())
            asked =
                asked || (r.query == "cmd=Get_NorixDir" && r.body.find("XkName=TP3") != std::string::npos);
        QVERIFY(asked);

        QTest::mouseClick(Find<QPushButton>(&p.view, "addFollowButton"), Qt::LeftButton);
        // Add-follow only calls the page's onAddFollow callback, once per click.
        QCOMPARE(follows, 1);
        QCOMPARE(Find<QPushButton>(&p.view, "addFollowButton")->toolTip(), QString("加关注"));
    }

    void suggestionFieldsCarryTheirKinds() {
        TPageFixture p;
        const auto fields = p.view.suggestionFields();
        // Ten fields offer suggestions, each paired with a non-null edit. Topic fields use the
        // keyword kind, organization fields use the organization kind, and exactly one field uses
        // the fund kind.
        QCOMPARE(fields.size(), size_t(10));
        int funds = 0;
        for (const auto& [edit, kind] : fields) {
            QVERIFY(edit);
            if (edit->objectName().startsWith("ZtName")) QCOMPARE(kind, int(skKeyword));
            if (edit->objectName().startsWith("JgName")) QCOMPARE(kind, int(skOrganization));
            funds += kind == skFund;
        }
        QCOMPARE(funds, 1);
        // fieldEdit maps a field to the edit named after it plus "Edit".
        QCOMPARE(p.view.fieldEdit(F::JjName4)->objectName(), QString("JjName4Edit"));
    }

    void mainWindowPicksTheFormAndEmptiesTheFields() {
        TGuiFixture f;
        // Here the page is the one the main window builds, not a TPageFixture.
        TMainForm w(*f.ctx);
        TReportInputPageView* input = w.inputPage();
        QVERIFY(input);
        // Report icon 1 opens the person form. Icon 0 opens the organization form and empties the
        // person name, which gets its hint back. Icon 4 brings the input page to the front of the
        // inner pager and opens the discipline form.
        w.reportIconClicked(1);
        QCOMPARE(input->formPager()->currentIndex(), int(ftPerson));
        input->logic().setText(F::RwName2, "张三");
        w.reportIconClicked(0);
        QCOMPARE(input->formPager()->currentIndex(), int(ftOrganization));
        QVERIFY(!input->logic().filled(F::RwName2));
        QCOMPARE(Edit(input, "RwName2")->text(), QString());
        QCOMPARE(Edit(input, "RwName2")->placeholderText(), Q(HintText(2)));
        w.reportIconClicked(4);
        QCOMPARE(w.innerPager()->currentWidget(), static_cast<QWidget*>(input));
        QCOMPARE(input->formPager()->currentIndex(), int(ftDiscipline));
    }
};

// QTEST_MAIN supplies main() for this test class, and the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ReportInputPageTest)
#include "ReportInputPageTest.moc"
