// The report input page without a window: hints, expansion and layout, the option
// rows and their codes, what a change of report type resets, the fund lists and
// the navigation buttons.
#include <gtest/gtest.h>

#include "ReportFormsFakeDialogs.h"
#include "report/ReportInputPage.h"

using namespace norix;
using namespace norix::test;
using F = TFormField;

namespace {

// These must match the page's hint table word for word, since the test compares them directly.
const std::string kOrgHint = "请输入要分析的机构名称，或点击右侧导航按钮选择机构名称，可多选";
const std::string kPersonHint = "请输入人物姓名，或点击右侧导航按钮从Orvane专家库中选择专家，不可多选";
const std::string kTopicHint = "可输入一个或多个关键词并可包含逻辑关系。\"或\"关系用‘OR’，\"与\"关系用‘AND’，"
                               "\"非\"关系用‘NOT’，可使用括号‘()’改变优先级";
const std::string kFundHint =
    "请输入基金名称或点击右侧导航按钮，一次可选择多个基金名称，多个名称间用’OR‘分割。";
const std::string kDisciplineHint = "中图分类，请输入学科分类号，或点击右侧导航按钮";
const std::string kTrendHint = "请输入需要分析的词，中间用逗号分割，多词同意时，可以用分号分割";

class InputPageTest : public ::testing::Test {
protected:
    /// Ticks or clears a box by its caption in a row; the default box is "默认设置".
    void click(TOptionRow row, const std::string& caption, bool ticked) {
        // The default caption goes to setDefault; any other caption is looked up in the row's
        // options by index, and an unknown caption fails the test.
        if (caption == kDefaultCaption) return page.setDefault(row, ticked);
        const auto& options = RowOptions(row);
        for (size_t i = 0; i < options.size(); ++i)
            if (caption == options[i].caption) return page.setOption(row, i, ticked);
        FAIL() << "no option " << caption;
    }
    void choose(int tab) {
        // The same tab change the forms test uses: set the tab, then reset every form.
        page.setTab(tab);
        page.resetForms();
    }
    void type(F f, const std::string& text) {
        page.fieldEntered(f);
        page.typed(f, text);
    }

    // The year given also ends the fund year list, 2005 to 2026.
    TReportInputPage page{2026};
};

// A new page opens on the topic form, collapsed, with the options panel hidden; every field shows
// its hint yet holds no text, every row's default box is ticked and the recommendation box is set.
TEST_F(InputPageTest, StartsOnTheCollapsedTopicFormWithEveryHintAndDefault) {
    EXPECT_EQ(page.tab(), ftTopic);
    const std::pair<F, std::string> hints[] = {
        {F::JgName1, kOrgHint},        {F::JgName2, kOrgHint},        {F::JgName4, kOrgHint},
        {F::JgName6, kOrgHint},        {F::RwName2, kPersonHint},     {F::RwName6, kPersonHint},
        {F::ZtName1, kTopicHint},      {F::ZtName2, kTopicHint},      {F::ZtName3, kTopicHint},
        {F::ZtName4, kTopicHint},      {F::ZtName6, kTopicHint},      {F::JjName4, kFundHint},
        {F::XkName1, kDisciplineHint}, {F::XkName2, kDisciplineHint}, {F::XkName3, kDisciplineHint},
        {F::XkName4, kDisciplineHint}, {F::XkName5, kDisciplineHint}, {F::QsfxName4, kTrendHint}};
    for (const auto& [f, hint] : hints) {
        SCOPED_TRACE(FieldInfo(f).name);
        EXPECT_EQ(page.field(f).hint, hint);
        EXPECT_EQ(page.text(f), "") << "a hint is shown, never held as the text";
        EXPECT_TRUE(page.field(f).showsHint());
        EXPECT_FALSE(page.filled(f));
        EXPECT_EQ(page.value(f), "");
    }
    EXPECT_EQ(HintText(20), "请在此输入需要追加的机构名（不在上述列表之中）");
    for (int row = 0; row < kOptionRowCount; ++row)
        EXPECT_TRUE(page.defaultTicked(TOptionRow(row)));
    EXPECT_TRUE(page.recommended());
    EXPECT_FALSE(page.optionsVisible());
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_FALSE(page.expanded(tab));
}

// Typing upper-cases Latin letters and leaves Chinese alone; leaving keeps the text, and entering
// again never clears text that is not the hint.
TEST_F(InputPageTest, HintGivesWayToTypingAndComesBackOnLeavingEmpty) {
    page.fieldEntered(F::ZtName3);
    EXPECT_EQ(page.text(F::ZtName3), "");
    EXPECT_FALSE(page.field(F::ZtName3).grey);
    page.typed(F::ZtName3, "deep learning 机器学习 or b");
    EXPECT_EQ(page.text(F::ZtName3), "DEEP LEARNING 机器学习 OR B");
    EXPECT_TRUE(page.filled(F::ZtName3));
    page.fieldLeft(F::ZtName3);
    EXPECT_EQ(page.text(F::ZtName3), "DEEP LEARNING 机器学习 OR B");
    // A text that is not the hint is never emptied by a click.
    page.fieldEntered(F::ZtName3);
    EXPECT_EQ(page.text(F::ZtName3), "DEEP LEARNING 机器学习 OR B");

    // An empty field shows no hint while the user is in it; the hint returns only when the field
    // is left.
    page.typed(F::ZtName3, "");
    EXPECT_FALSE(page.field(F::ZtName3).showsHint()) << "no hint while the user is in the field";
    page.fieldLeft(F::ZtName3);
    EXPECT_EQ(page.text(F::ZtName3), "");
    EXPECT_TRUE(page.field(F::ZtName3).showsHint());
    EXPECT_EQ(page.field(F::ZtName3).hint, kTopicHint);
    EXPECT_FALSE(page.filled(F::ZtName3));

    // The hint table's own words, typed, are grey and count as not filled in; a click empties them.
    page.fieldEntered(F::ZtName3);
    page.typed(F::ZtName3, kTopicHint);
    EXPECT_TRUE(page.field(F::ZtName3).grey);
    EXPECT_FALSE(page.field(F::ZtName3).showsHint());
    EXPECT_FALSE(page.filled(F::ZtName3));
    EXPECT_EQ(page.value(F::ZtName3), "");
    page.fieldLeft(F::ZtName3);
    page.fieldEntered(F::ZtName3);
    EXPECT_EQ(page.text(F::ZtName3), "");
    EXPECT_FALSE(page.field(F::ZtName3).grey);
}

TEST_F(InputPageTest, RecolourAndFilledFollowTheHint) {
    // setText does not upper-case, unlike typing.
    page.setText(F::JgName1, "清华大学");
    EXPECT_FALSE(page.field(F::JgName1).grey);
    EXPECT_EQ(page.value(F::JgName1), "清华大学");
    // The program's own texts keep their letters as they are.
    page.setText(F::JgName1, "Tsinghua");
    EXPECT_EQ(page.text(F::JgName1), "Tsinghua");
    page.setText(F::JgName1, kOrgHint);
    EXPECT_TRUE(page.field(F::JgName1).grey);
    EXPECT_FALSE(page.filled(F::JgName1));

    // A stored hint set by hand decides what counts as filled in; the table decides the colour.
    page.setHint(F::JgName1, "自定义", 1);
    EXPECT_EQ(page.field(F::JgName1).tag, 1);
    EXPECT_FALSE(page.filled(F::JgName1));
    page.recolour(F::JgName1);
    EXPECT_FALSE(page.field(F::JgName1).grey);
}

// Codes come out in code order, not click order: ticking 中科院 then 北大 gives "1,4"; ticking the
// default clears every option and empties the codes.
TEST_F(InputPageTest, CoreJournalCodesComeInCodeOrder) {
    click(orCore, "中科院", true);
    click(orCore, "北大", true);
    EXPECT_FALSE(page.defaultTicked(orCore));
    EXPECT_EQ(page.HxkOptions(), "1,4");
    click(orCore, kDefaultCaption, true);
    EXPECT_EQ(page.HxkOptions(), "");
    EXPECT_FALSE(page.optionTicked(orCore, 0));
    EXPECT_FALSE(page.optionTicked(orCore, 3));

    click(orJournal, "社会科学引文索引(SSCI)", true);
    click(orJournal, "科学引文索引(SCI)", true);
    EXPECT_EQ(page.QkOptions(), "SC,SS");
    click(orKeyword, "摘要", true);
    click(orKeyword, "标题", true);
    EXPECT_EQ(page.UserFixedOptions(), "TITLE,ABSTRACT");
    click(orConference, "科学会议录引文索引(CPCI-S)", true);
    EXPECT_EQ(page.HyOptions(), "CP");
}

// In these three rows the default is ticked exactly when no option is: clearing the last option
// reticks it, clearing it alone has no effect, and ticking it clears the options.
TEST_F(InputPageTest, DefaultRuleOfTheThreeOrdinaryRows) {
    const std::pair<TOptionRow, std::string> rows[] = {
        {orKeyword, "关键字"}, {orCore, "南大"}, {orJournal, "工程索引(Ei)"}};
    for (const auto& [row, caption] : rows) {
        SCOPED_TRACE(caption);
        click(row, caption, true);
        EXPECT_FALSE(page.defaultTicked(row));
        // Clearing the only ticked option ticks the default again.
        click(row, caption, false);
        EXPECT_TRUE(page.defaultTicked(row));
        // Clearing the default with nothing else ticked leaves it ticked.
        click(row, kDefaultCaption, false);
        EXPECT_TRUE(page.defaultTicked(row));
        // Two options: clearing one keeps the other and the default stays clear.
        page.setOption(row, 0, true);
        page.setOption(row, 1, true);
        page.setOption(row, 0, false);
        EXPECT_FALSE(page.defaultTicked(row));
        EXPECT_TRUE(page.optionTicked(row, 1));
        click(row, kDefaultCaption, true);
        EXPECT_FALSE(page.optionTicked(row, 1));
    }
}

// The conference row differs: clearing its only option leaves both boxes clear, though clearing
// the default with nothing ticked still leaves it ticked.
TEST_F(InputPageTest, ConferenceRowMayEndWithBothBoxesClear) {
    const std::string cp = "科学会议录引文索引(CPCI-S)";
    click(orConference, kDefaultCaption, false);
    EXPECT_TRUE(page.defaultTicked(orConference));
    click(orConference, cp, true);
    EXPECT_FALSE(page.defaultTicked(orConference));
    EXPECT_EQ(page.HyOptions(), "CP");
    click(orConference, cp, false);
    EXPECT_FALSE(page.defaultTicked(orConference));
    EXPECT_FALSE(page.optionTicked(orConference, 0));
    EXPECT_EQ(page.HyOptions(), "");
    click(orConference, kDefaultCaption, true);
    EXPECT_TRUE(page.defaultTicked(orConference));
    click(orConference, cp, true);
    click(orConference, kDefaultCaption, true);
    EXPECT_FALSE(page.optionTicked(orConference, 0));
}

// The core row shows its options in a display order of its own, while the journal row shows index
// order.
TEST_F(InputPageTest, CoreJournalRowShowsItsListsInItsOwnOrder) {
    std::vector<std::string> shown;
    for (size_t i : RowDisplayOrder(orCore))
        shown.push_back(RowOptions(orCore)[i].caption);
    EXPECT_EQ(shown, (std::vector<std::string>{"南大", "北大", "社科院", "中科院", "中信所"}));
    EXPECT_EQ(RowDisplayOrder(orJournal), (std::vector<size_t>{0, 1, 2, 3}));
}

// A type change reticks the keyword and core defaults but keeps the journal and conference choices
// and the recommendation box.
TEST_F(InputPageTest, TypeChangeReticksKeywordAndCoreDefaultsOnly) {
    click(orKeyword, "标题", true);
    click(orCore, "北大", true);
    click(orJournal, "医学索引(Medline)", true);
    click(orConference, "科学会议录引文索引(CPCI-S)", true);
    page.setRecommended(false);
    choose(ftPerson);
    EXPECT_TRUE(page.defaultTicked(orKeyword));
    EXPECT_EQ(page.UserFixedOptions(), "");
    EXPECT_TRUE(page.defaultTicked(orCore));
    EXPECT_EQ(page.HxkOptions(), "");
    EXPECT_EQ(page.QkOptions(), "ME");
    EXPECT_EQ(page.HyOptions(), "CP");
    EXPECT_FALSE(page.recommended());
}

// The reset empties fields on every tab, not only the one being left, greys them again and
// collapses the form.
TEST_F(InputPageTest, SwitchingTheTypeEmptiesEveryFieldAndCollapses) {
    choose(ftPerson);
    type(F::RwName2, "张三");
    page.toggleExpanded(ftPerson);
    type(F::JgName2, "某大学");
    type(F::ZtName3, "风电");
    choose(ftOrganization);
    for (F f : {F::RwName2, F::JgName2, F::ZtName3}) {
        EXPECT_FALSE(page.filled(f));
        EXPECT_TRUE(page.field(f).grey);
    }
    EXPECT_FALSE(page.expanded(ftPerson));
    EXPECT_FALSE(page.fieldVisible(F::JgName2));
}

// The options panel shows only on an expanded organization, person or topic form; a fresh page per
// case keeps one case's panel from carrying into the next.
TEST_F(InputPageTest, OptionsPanelByTabAndExpansion) {
    struct TCase {
        int tab;
        bool expand;
        bool options;
    };
    const TCase cases[] = {
        {ftOrganization, false, false}, {ftOrganization, true, true}, {ftPerson, false, false},
        {ftPerson, true, true},         {ftTopic, false, false},      {ftTopic, true, true},
        {ftFund, false, false},         {ftFund, true, false},        {ftDiscipline, false, false},
        {ftCombined, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " expanded " << c.expand);
        TReportInputPage fresh(2026);
        fresh.setTab(c.tab);
        fresh.resetForms();
        if (c.expand) fresh.toggleExpanded(c.tab);
        EXPECT_EQ(fresh.expanded(c.tab), c.expand);
        EXPECT_EQ(fresh.optionsVisible(), c.options);
    }
}

// Changing to the discipline form collapses the organization form but leaves the panel as it was;
// on a fresh page the panel stays hidden.
TEST_F(InputPageTest, DisciplineKeepsThePanelAsTheLastFormLeftIt) {
    choose(ftOrganization);
    page.toggleExpanded(ftOrganization);
    EXPECT_TRUE(page.optionsVisible());
    choose(ftDiscipline);
    EXPECT_TRUE(page.optionsVisible());
    EXPECT_FALSE(page.expanded(ftOrganization));

    TReportInputPage fresh(2026);
    fresh.setTab(ftDiscipline);
    fresh.resetForms();
    EXPECT_FALSE(fresh.optionsVisible());
}

// The listed fields are hidden until the form is expanded, then every field of the tab shows, and
// collapsing hides them again.
TEST_F(InputPageTest, ExpandingShowsTheSecondaryFields) {
    const std::vector<std::pair<int, std::vector<F>>> secondary = {
        {ftOrganization, {F::ZtName1, F::XkName1}},
        {ftPerson, {F::JgName2, F::ZtName2, F::XkName2}},
        {ftTopic, {F::XkName3}},
        // The fund form's other controls are uncovered by the taller page, not shown.
        {ftFund, {F::ZtName4, F::XkName4}},
    };
    for (const auto& [tab, fields] : secondary) {
        choose(tab);
        for (F f : TabFields(tab)) {
            const bool listed = std::find(fields.begin(), fields.end(), f) != fields.end();
            EXPECT_EQ(page.fieldVisible(f), !listed) << FieldInfo(f).name;
        }
        page.toggleExpanded(tab);
        for (F f : TabFields(tab))
            EXPECT_TRUE(page.fieldVisible(f)) << FieldInfo(f).name;
        page.toggleExpanded(tab);
        EXPECT_FALSE(page.fieldVisible(fields.front()));
    }
}

TEST_F(InputPageTest, RowsShownByReportType) {
    struct TCase {
        int tab;
        std::string journal, conference;
        bool labels, journalBoxes, keywordRow, follow;
    };
    const TCase cases[] = {
        {ftOrganization, "国内科研机构国际期刊发文：", "国内科研机构国际会议发文：", true, true, true, true},
        {ftPerson, "国内学者国际期刊发文：", "国内学者国际会议发文：", true, true, true, true},
        {ftTopic, "国内研究主题国际期刊发文：", "国内研究主题国际会议发文：", true, true, true, true},
        {ftFund, "国内研究实体国际期刊发文：", "国内研究实体国际会议发文：", false, false, true, false},
        {ftDiscipline, "国内研究实体国际期刊发文：", "国内研究实体国际会议发文：", false, false, false, true},
        {ftCombined, "国内研究实体国际期刊发文：", "国内研究实体国际会议发文：", false, false, true, false},
    };
    // Each type is reached from one that hides something else, to see it shown again.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tab);
        // Discipline and fund each hide rows the other shows, so each type is reached from one
        // that hid something.
        choose(c.tab == ftDiscipline ? ftFund : ftDiscipline);
        choose(c.tab);
        EXPECT_EQ(page.rows().journalLabel, c.journal);
        EXPECT_EQ(page.rows().conferenceLabel, c.conference);
        EXPECT_EQ(page.rows().rowLabelsVisible, c.labels);
        EXPECT_EQ(page.rows().journalOptionsVisible, c.journalBoxes);
        EXPECT_EQ(page.rows().keywordRowVisible, c.keywordRow);
        EXPECT_EQ(page.rows().addFollowVisible, c.follow);
    }
}

// The year list runs from 2005 to the page's year, 22 entries, and the item counts hold 40 entries
// from 10 to 400; values outside the lists are ignored, so 2004, 2027 and 45 leave the previous
// choices.
TEST_F(InputPageTest, FundListsHoldTheirEntriesOnly) {
    ASSERT_EQ(page.years().front(), 2005);
    EXPECT_EQ(page.years().back(), 2026);
    EXPECT_EQ(page.years().size(), 22u);
    EXPECT_EQ(page.beginYear(), 2024);
    EXPECT_EQ(page.endYear(), 2026);
    const std::vector<int> counts = TReportInputPage::ItemCounts();
    ASSERT_EQ(counts.size(), 40u);
    EXPECT_EQ(counts.front(), 10);
    EXPECT_EQ(counts.back(), 400);
    EXPECT_EQ(page.itemCount(), 50);
    page.setBeginYear(2004);
    page.setEndYear(2027);
    page.setItemCount(45);
    EXPECT_EQ(page.beginYear(), 2024);
    EXPECT_EQ(page.endYear(), 2026);
    EXPECT_EQ(page.itemCount(), 50);
    page.setBeginYear(2005);
    page.setItemCount(400);
    EXPECT_EQ(page.beginYear(), 2005);
    EXPECT_EQ(page.itemCount(), 400);
}

// Only the current tab's filled fields are copied into TTabFields; each field's own name, typed,
// arrives upper-cased, so JgName1 gives "JGNAME1".
TEST_F(InputPageTest, CurrentTabFieldsCopyTheFilledFieldsOfTheTab) {
    struct TCase {
        int tab;
        std::vector<F> fields;
        TTabFields expected;
    };
    const TCase cases[] = {
        {ftOrganization, {F::JgName1, F::ZtName1, F::XkName1}, {"JGNAME1", "", "ZTNAME1", "XKNAME1", ""}},
        {ftPerson,
         {F::RwName2, F::JgName2, F::ZtName2, F::XkName2},
         {"JGNAME2", "RWNAME2", "ZTNAME2", "XKNAME2", ""}},
        {ftTopic, {F::ZtName3, F::XkName3}, {"", "", "ZTNAME3", "XKNAME3", ""}},
        // The fund form's organization is not one of its follow fields.
        {ftFund, {F::JjName4, F::ZtName4, F::JgName4, F::XkName4}, {"", "", "ZTNAME4", "XKNAME4", "JJNAME4"}},
        {ftDiscipline, {F::XkName5}, {"", "", "", "XKNAME5", ""}},
        {ftCombined, {F::JgName6, F::RwName6, F::ZtName6}, {"JGNAME6", "RWNAME6", "ZTNAME6", "", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tab);
        choose(c.tab);
        // Before typing every field shows its hint, so nothing is copied.
        EXPECT_EQ(page.CurrentTabFields().organization, "");
        for (F f : c.fields)
            type(f, FieldInfo(f).name);
        const TTabFields t = page.CurrentTabFields();
        EXPECT_EQ(t.organization, c.expected.organization);
        EXPECT_EQ(t.person, c.expected.person);
        EXPECT_EQ(t.topic, c.expected.topic);
        EXPECT_EQ(t.discipline, c.expected.discipline);
        EXPECT_EQ(t.fund, c.expected.fund);
    }
}

TEST_F(InputPageTest, NavigationStartTextAndChoice) {
    // A start text holding + or * becomes empty, and any other is trimmed of blanks.
    const std::pair<std::string, std::string> starts[] = {
        {"A+B", ""}, {"A*", ""}, {"  清华大学 ", "清华大学"}, {"", ""}, {" \t", ""}, {"TP3", "TP3"}};
    for (const auto& [text, start] : starts)
        EXPECT_EQ(NavigationStartText(text), start) << text;

    TScriptedFormDialogs dialogs;
    choose(ftCombined);
    type(F::ZtName6, "A+B");
    dialogs.navigationChoice = "风力发电";
    // "A+B" gives the topic dialog an empty start; the choice replaces the field's text in the
    // normal colour.
    EXPECT_TRUE(page.OpenNavigation(F::ZtName6, nkTopic, dialogs));
    ASSERT_EQ(dialogs.navigateAsked.size(), 1u);
    EXPECT_EQ(dialogs.navigateAsked[0], std::make_pair(int(nkTopic), std::string()));
    EXPECT_EQ(page.text(F::ZtName6), "风力发电");
    EXPECT_FALSE(page.field(F::ZtName6).grey);

    // The choice goes to the current form's field of the dialog's kind, whose text
    // the dialog is handed to add the choice to.
    type(F::JgName6, "清华大学");
    // The organization kind writes to JgName6 although ZtName6 was the field passed, and the
    // dialog is handed JgName6's current text.
    EXPECT_TRUE(page.OpenNavigation(F::ZtName6, nkOrganization, dialogs));
    EXPECT_EQ(dialogs.navigateFieldTexts.back(), "清华大学");
    EXPECT_EQ(page.text(F::JgName6), "风力发电");

    // With no choice made, OpenNavigation returns false and the field stays unfilled.
    dialogs.navigationMade = false;
    EXPECT_FALSE(page.OpenNavigation(F::RwName6, nkPerson, dialogs));
    EXPECT_EQ(dialogs.navigateAsked.back().second, "") << "a field showing its hint starts from nothing";
    EXPECT_FALSE(page.filled(F::RwName6));
}

TEST_F(InputPageTest, FieldTableGivesNavigationAndSuggestionKinds) {
    EXPECT_TRUE(FieldInfo(F::JgName1).navigationHidden);
    EXPECT_EQ(FieldInfo(F::QsfxName4).navigation, nkNone);
    EXPECT_EQ(FieldInfo(F::JjName4).navigation, nkFund);
    EXPECT_EQ(FieldInfo(F::XkName5).navigation, nkDiscipline);
    EXPECT_EQ(FieldInfo(F::RwName6).navigation, nkPerson);
    EXPECT_EQ(FieldInfo(F::ZtName4).suggestion, skKeyword);
    EXPECT_EQ(FieldInfo(F::JgName2).suggestion, skOrganization);
    EXPECT_EQ(FieldInfo(F::JjName4).suggestion, skFund);
    EXPECT_EQ(FieldInfo(F::RwName2).suggestion, skNone);
    EXPECT_EQ(FieldInfo(F::QsfxName4).suggestion, skNone);
    // The per-tab field lists add up to kFormFieldCount, and QsfxName4 ends the fund tab's list.
    int total = 0;
    for (int tab = 0; tab < kFormTabCount; ++tab)
        total += int(TabFields(tab).size());
    EXPECT_EQ(total, kFormFieldCount);
    EXPECT_EQ(TabFields(ftFund).back(), F::QsfxName4);
}

TEST_F(InputPageTest, EveryChangeIsAnnounced) {
    // The counter is reset between steps, so each check sees only the change just made.
    int changes = 0;
    page.onChanged = [&] { ++changes; };
    page.setOption(orCore, 1, true);
    EXPECT_GT(changes, 0);
    changes = 0;
    page.toggleExpanded(ftTopic);
    EXPECT_GT(changes, 0);
    changes = 0;
    page.fieldEntered(F::ZtName3);
    EXPECT_GT(changes, 0);
}

} // namespace
