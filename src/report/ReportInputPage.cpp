/*
 * Keeps the report page's input state without any window. A fixed table gives each of the eighteen
 * fields its tab, label, hint tag, navigation kind, collapsibility and suggestion kind. The
 * fields' text, stored hint and grey flag change through the enter, leave, set and typed calls,
 * and most of them end by calling onChanged. Each of the four option rows holds a default flag and
 * one flag per option, and codes() joins the ticked options' codes. resetForms, which callers run
 * after setTab, refills the hints, collapses every form, re-ticks two defaults and sets the row
 * labels for the current tab.
 */
#include "report/ReportInputPage.h"

#include <algorithm>

#include "base/Text.h"
#include "report/FormDialogs.h"

namespace norix {

namespace {

using F = TFormField;

// Indexed by the numeric value of TFormField, so the entries must stay in the enum's order. The
// tag column is the index into kHints that both setAllHints and recolour use.
const std::array<TFieldInfo, kFormFieldCount> kFields{{
    {"JgName1", ftOrganization, "机构名称：", 1, nkOrganization, true, false, skOrganization},
    {"ZtName1", ftOrganization, "关 键 词：", 3, nkTopic, false, true, skKeyword},
    {"XkName1", ftOrganization, "学    科：", 5, nkDiscipline, false, true, skNone},
    {"RwName2", ftPerson, "人    物：", 2, nkPerson, false, false, skNone},
    {"JgName2", ftPerson, "机构名称：", 1, nkOrganization, false, true, skOrganization},
    {"ZtName2", ftPerson, "关 键 词：", 3, nkTopic, false, true, skKeyword},
    {"XkName2", ftPerson, "学    科：", 5, nkDiscipline, false, true, skNone},
    {"ZtName3", ftTopic, "关 键 词：", 3, nkTopic, false, false, skKeyword},
    {"XkName3", ftTopic, "学    科：", 5, nkDiscipline, false, true, skNone},
    {"JjName4", ftFund, "基    金：", 4, nkFund, false, false, skFund},
    {"ZtName4", ftFund, "关 键 词：", 3, nkTopic, false, true, skKeyword},
    // The fund form's other secondary controls are only covered by the collapsed page.
    {"JgName4", ftFund, "机构名称：", 1, nkOrganization, false, false, skOrganization},
    {"XkName4", ftFund, "学    科：", 5, nkDiscipline, false, true, skNone},
    {"QsfxName4", ftFund, "趋势分析", 21, nkNone, false, false, skNone},
    {"XkName5", ftDiscipline, "学    科：", 5, nkDiscipline, false, false, skNone},
    {"JgName6", ftCombined, "机构名称：", 1, nkOrganization, false, false, skOrganization},
    {"RwName6", ftCombined, "人    物：", 2, nkPerson, false, false, skNone},
    {"ZtName6", ftCombined, "关 键 词：", 3, nkTopic, false, false, skKeyword},
}};

// The order in which the hint table names the fields.
const F kHintOrder[] = {F::JgName1, F::JgName2, F::JgName4, F::JgName6, F::RwName2, F::RwName6,
                        F::ZtName1, F::ZtName2, F::ZtName3, F::ZtName4, F::ZtName6, F::JjName4,
                        F::XkName1, F::XkName2, F::XkName3, F::XkName4, F::XkName5, F::QsfxName4};

// With 22 slots, tags 1 to 21 index the table directly; slots 0 and 6 to 19 stay empty strings,
// and HintText returns them as they are.
const std::array<std::string, 22> kHints = [] {
    std::array<std::string, 22> h{};
    h[1] = "请输入要分析的机构名称，或点击右侧导航按钮选择机构名称，可多选";
    h[2] = "请输入人物姓名，或点击右侧导航按钮从Orvane专家库中选择专家，不可多选";
    h[3] = "可输入一个或多个关键词并可包含逻辑关系。\"或\"关系用‘OR’，\"与\"关系用‘AND’，\"非\"关系用‘NOT’，"
           "可使用括号‘()’改变优先级";
    h[4] = "请输入基金名称或点击右侧导航按钮，一次可选择多个基金名称，多个名称间用’OR‘分割。";
    h[5] = "中图分类，请输入学科分类号，或点击右侧导航按钮";
    h[20] = "请在此输入需要追加的机构名（不在上述列表之中）";
    h[21] = "请输入需要分析的词，中间用逗号分割，多词同意时，可以用分号分割";
    return h;
}();

// Rows follow TOptionRow's order, and an option's position in its vector is the order codes()
// joins them in. For example, ticking 标题 and 摘要 in the keyword row gives "TITLE,ABSTRACT".
const std::array<std::vector<TOptionInfo>, kOptionRowCount> kRowOptions{{
    {{"标题", "TITLE"}, {"关键字", "KEYWORD"}, {"摘要", "ABSTRACT"}},
    {{"北大", "1"}, {"中信所", "2"}, {"南大", "3"}, {"中科院", "4"}, {"社科院", "5"}},
    {{"科学引文索引(SCI)", "SC"},
     {"工程索引(Ei)", "EI"},
     {"医学索引(Medline)", "ME"},
     {"社会科学引文索引(SSCI)", "SS"}},
    {{"科学会议录引文索引(CPCI-S)", "CP"}},
}};

constexpr int kFirstYear = 2005;

} // namespace

const char* const kExpandHint = "显示报告生成要素扩展选项";
const char* const kDefaultCaption = "默认设置";
const char* const kRecommendedCaption = "推荐机构及人物";
const char* const kKeywordRowLabel = "关键词检索限定：";
const char* const kCoreRowLabel = "中文核心刊限定：";
const char* const kRecommendRowLabel = "推荐信息选择：";

// There is no range check, so the argument must be one of the enum's values.
const TFieldInfo& FieldInfo(TFormField field) {
    return kFields[static_cast<size_t>(field)];
}

// Scans the table in field order, so the result is top to bottom; a tab outside 0 to 5 gives an
// empty vector.
std::vector<TFormField> TabFields(int tab) {
    std::vector<TFormField> out;
    for (int i = 0; i < kFormFieldCount; ++i)
        if (kFields[static_cast<size_t>(i)].tab == tab) out.push_back(static_cast<TFormField>(i));
    return out;
}

// Outside 1 to 21 it returns a static empty string, so the returned reference stays valid for any
// tag.
const std::string& HintText(int tag) {
    static const std::string none;
    return tag >= 1 && tag <= 21 ? kHints[static_cast<size_t>(tag)] : none;
}

// Only ASCII a to z change; bytes of multibyte UTF-8 characters fall outside that range and pass
// through untouched.
std::string UpperLetters(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

const std::vector<TOptionInfo>& RowOptions(TOptionRow row) {
    return kRowOptions[static_cast<size_t>(row)];
}

// The result holds positions into RowOptions. For the core row, position 2 (南大) is shown first;
// every other row shows 0 to n-1 in order.
std::vector<size_t> RowDisplayOrder(TOptionRow row) {
    // The core-journal lists are shown as 南大, 北大, 社科院, 中科院, 中信所.
    if (row == orCore) return {2, 0, 4, 3, 1};
    std::vector<size_t> order(RowOptions(row).size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    return order;
}

// Every option starts cleared. The year list runs from kFirstYear to currentYear, or holds
// kFirstYear alone when currentYear is earlier. With currentYear 2007 the list is 2005 to 2007:
// the end year is 2007, and the begin year moves from 2005 to 2005 (2007 - 2). With 2006, the
// value 2004 is not in the list, so the begin year stays 2005.
TReportInputPage::TReportInputPage(int currentYear) {
    for (size_t row = 0; row < kOptionRowCount; ++row)
        m_options[row].assign(kRowOptions[row].size(), false);
    for (int year = kFirstYear; year <= std::max(kFirstYear, currentYear); ++year)
        m_years.push_back(year);
    m_endYear = m_years.back();
    m_beginYear = m_years.front();
    setBeginYear(currentYear - 2);
    // Runs on the initial tab, ftTopic.
    resetForms();
}

// An out-of-range tab is ignored. Nothing here resets the forms.
void TReportInputPage::setTab(int tab) {
    if (tab < 0 || tab >= kFormTabCount) return;
    m_tab = tab;
    changed();
}

// m_rows is rebuilt before the switch, so every tab starts from the generic labels and all-visible
// flags and the switch only overrides what differs. showOptionsForTab runs after collapseAll, so
// the panel hides on the organization, person, topic and fund tabs. The discipline and combined
// tabs keep whatever the last tab left. tickDefault does not notify, so the closing changed()
// covers it.
void TReportInputPage::resetForms() {
    setAllHints();
    collapseAll();
    tickDefault(orKeyword);
    tickDefault(orCore);
    m_rows = TRowsView{};
    m_rows.journalLabel = "国内研究实体国际期刊发文：";
    m_rows.conferenceLabel = "国内研究实体国际会议发文：";
    showOptionsForTab();
    switch (m_tab) {
    case ftOrganization:
        m_rows.journalLabel = "国内科研机构国际期刊发文：";
        m_rows.conferenceLabel = "国内科研机构国际会议发文：";
        break;
    case ftPerson:
        m_rows.journalLabel = "国内学者国际期刊发文：";
        m_rows.conferenceLabel = "国内学者国际会议发文：";
        break;
    case ftTopic:
        m_rows.journalLabel = "国内研究主题国际期刊发文：";
        m_rows.conferenceLabel = "国内研究主题国际会议发文：";
        break;
    case ftFund:
    case ftCombined:
        m_rows.addFollowVisible = false;
        m_rows.journalOptionsVisible = false;
        m_rows.rowLabelsVisible = false;
        break;
    case ftDiscipline:
        m_rows.keywordRowVisible = false;
        m_rows.journalOptionsVisible = false;
        m_rows.rowLabelsVisible = false;
        break;
    }
    changed();
}

// Compares with the stored hint, not the table's entry, so a field whose text equals its stored
// hint counts as empty.
bool TReportInputPage::filled(TFormField f) const {
    return !field(f).text.empty() && field(f).text != field(f).hint;
}

std::string TReportInputPage::value(TFormField f) const {
    return filled(f) ? field(f).text : std::string();
}

void TReportInputPage::setHint(TFormField f, const std::string& hint, int tag) {
    TField& x = m_fields[index(f)];
    x.text.clear();
    x.hint = hint;
    x.grey = true;
    x.tag = tag;
    changed();
}

void TReportInputPage::setAllHints() {
    for (F f : kHintOrder)
        setHint(f, HintText(FieldInfo(f).tag), FieldInfo(f).tag);
}

// A real text is left alone, and an empty field that is already black needs nothing. Otherwise the
// field is showing its hint or holds the table entry's own words, so it is cleared and turned
// black.
void TReportInputPage::fieldEntered(TFormField f) {
    TField& x = m_fields[index(f)];
    // The hint gives way, and so does a typed text that is the hint's own words.
    if (!x.text.empty() && x.text != HintText(x.tag)) return;
    if (x.text.empty() && !x.grey) return;
    x.text.clear();
    x.grey = false;
    changed();
}

// Acts only on an empty black field, and restores the table's entry rather than the stored hint. A
// different hint given through setHint is therefore replaced here.
void TReportInputPage::fieldLeft(TFormField f) {
    TField& x = m_fields[index(f)];
    if (!x.text.empty() || x.grey) return;
    x.hint = HintText(x.tag);
    x.grey = true;
    changed();
}

// An empty text never equals a non-empty table entry, so setText with an empty string leaves the
// field black and showing no hint until fieldLeft runs.
void TReportInputPage::recolour(TFormField f) {
    TField& x = m_fields[index(f)];
    x.grey = x.text == HintText(x.tag);
    changed();
}

void TReportInputPage::setText(TFormField f, const std::string& text) {
    m_fields[index(f)].text = text;
    recolour(f);
}

void TReportInputPage::typed(TFormField f, const std::string& text) {
    setText(f, UpperLetters(text));
}

bool TReportInputPage::fieldVisible(TFormField f) const {
    const TFieldInfo& info = FieldInfo(f);
    return !info.collapsible || expanded(info.tab);
}

// Only the organization, person, topic and fund tabs have expand flags; tabs 4 and 5 always report
// collapsed.
bool TReportInputPage::expanded(int tab) const {
    return tab >= 0 && tab < 4 && m_expanded[static_cast<size_t>(tab)];
}

void TReportInputPage::toggleExpanded(int tab) {
    if (tab < 0 || tab >= 4) return;
    m_expanded[static_cast<size_t>(tab)] = !m_expanded[static_cast<size_t>(tab)];
    showOptionsForTab();
    changed();
}

void TReportInputPage::collapseAll() {
    m_expanded.fill(false);
}

// The discipline and combined tabs take the default branch and keep the previous visibility.
void TReportInputPage::showOptionsForTab() {
    switch (m_tab) {
    case ftOrganization:
    case ftPerson:
    case ftTopic:
        m_optionsVisible = expanded(m_tab);
        break;
    case ftFund:
        m_optionsVisible = false;
        break;
    default:
        break;
    }
    changed();
}

bool TReportInputPage::optionTicked(TOptionRow row, size_t option) const {
    const std::vector<bool>& options = m_options[row];
    return option < options.size() && options[option];
}

bool TReportInputPage::anyOption(TOptionRow row) const {
    for (bool ticked : m_options[row])
        if (ticked) return true;
    return false;
}

// Ticking the default clears every option of the row. This does not notify; callers do.
void TReportInputPage::tickDefault(TOptionRow row) {
    m_defaults[row] = true;
    m_options[row].assign(m_options[row].size(), false);
}

// Ticking the default always clears the row's options.
void TReportInputPage::setDefault(TOptionRow row, bool ticked) {
    // A row never has neither its default nor an option ticked, so clearing the
    // default alone ticks it again at once.
    if (ticked || !anyOption(row))
        tickDefault(row);
    else
        m_defaults[row] = false;
    changed();
}

// An index beyond the row is ignored. Ticking any option clears the default, and clearing the last
// ticked option re-ticks it on every row except conference.
void TReportInputPage::setOption(TOptionRow row, size_t option, bool ticked) {
    if (option >= m_options[row].size()) return;
    m_options[row][option] = ticked;
    if (ticked)
        m_defaults[row] = false;
    else if (!anyOption(row) && row != orConference)
        m_defaults[row] = true;
    // The conference row may be left with both boxes clear: it then asks for the default.
    changed();
}

// Also empty when the conference row has neither its default nor any option ticked.
std::string TReportInputPage::codes(TOptionRow row) const {
    if (m_defaults[row]) return {};
    std::string out;
    for (size_t i = 0; i < m_options[row].size(); ++i) {
        if (!m_options[row][i]) continue;
        if (!out.empty()) out += ',';
        out += kRowOptions[row][i].code;
    }
    return out;
}

void TReportInputPage::setRecommended(bool ticked) {
    m_recommended = ticked;
    changed();
}

// Forty entries, 10, 20 and so on up to 400.
std::vector<int> TReportInputPage::ItemCounts() {
    std::vector<int> counts;
    for (int n = 10; n <= 400; n += 10)
        counts.push_back(n);
    return counts;
}

// Begin and end are checked only against the list, not against each other.
void TReportInputPage::setBeginYear(int year) {
    if (std::find(m_years.begin(), m_years.end(), year) == m_years.end()) return;
    m_beginYear = year;
    changed();
}

void TReportInputPage::setEndYear(int year) {
    if (std::find(m_years.begin(), m_years.end(), year) == m_years.end()) return;
    m_endYear = year;
    changed();
}

// Accepts exactly the values ItemCounts lists.
void TReportInputPage::setItemCount(int count) {
    if (count < 10 || count > 400 || count % 10 != 0) return;
    m_itemCount = count;
    changed();
}

void TReportInputPage::setTrendAnalysis(bool on) {
    m_trend = on;
    changed();
}

// Unfilled fields give empty strings. JgName4 and QsfxName4 are never read here.
TTabFields TReportInputPage::CurrentTabFields() const {
    TTabFields t;
    switch (m_tab) {
    case ftOrganization:
        t.organization = value(F::JgName1);
        t.topic = value(F::ZtName1);
        t.discipline = value(F::XkName1);
        break;
    case ftPerson:
        t.person = value(F::RwName2);
        t.organization = value(F::JgName2);
        t.topic = value(F::ZtName2);
        t.discipline = value(F::XkName2);
        break;
    case ftTopic:
        t.topic = value(F::ZtName3);
        t.discipline = value(F::XkName3);
        break;
    case ftFund:
        t.fund = value(F::JjName4);
        t.topic = value(F::ZtName4);
        t.discipline = value(F::XkName4);
        break;
    case ftDiscipline:
        t.discipline = value(F::XkName5);
        break;
    case ftCombined:
        t.organization = value(F::JgName6);
        t.person = value(F::RwName6);
        t.topic = value(F::ZtName6);
        break;
    }
    return t;
}

// The first field of the current tab, in table order, whose navigation kind matches.
TFormField TReportInputPage::navigationTarget(int kind, TFormField fallback) const {
    for (F f : TabFields(m_tab))
        if (FieldInfo(f).navigation == kind) return f;
    return fallback;
}

// The start text comes from the clicked field, but the choice goes into the target, which may be
// another field of the form. On a cancel the target keeps its text. The choice is stored without
// upper-casing and then recoloured.
bool TReportInputPage::OpenNavigation(TFormField f, int kind, TFormDialogs& dialogs) {
    // The dialog ORs the picked names onto what the target field already holds.
    const TFormField target = navigationTarget(kind, f);
    std::string fieldText = text(target);
    if (!dialogs.navigate(kind, NavigationStartText(text(f)), fieldText)) return false;
    setText(target, fieldText);
    return true;
}

} // namespace norix
