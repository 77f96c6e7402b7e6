/*
 * Turns the report input page into report runs. generateReport refuses while a run is busy, checks
 * the current tab's input and then dispatches by tab. The fund tab goes to the fund workbook, and
 * the topic tab goes through the statistics and keyword-push dialogs. Other tabs first choose a
 * target file, then fill the shared request `m_request`, which resetRequest clears for each
 * report. Depending on the tab, names are widened through the similar-organization step and the
 * statistics dialog is shown before TReportRun starts. Every dialog step goes through `m_dialogs`,
 * so nothing runs until it is set.
 */
#include "report/ReportForms.h"

#include <exception>

#include "base/CommaText.h"
#include "base/FileUtil.h"
#include "base/Text.h"
#include "report/FormDialogs.h"
#include "report/ReportInputPage.h"
#include "report/ReportNames.h"
#include "report/ReportRun.h"
#include "service/DiagLog.h"
#include "service/FileDialogs.h"
#include "service/Notifier.h"

namespace norix {

namespace {

using F = TFormField;

// localtime_r fills the caller's struct instead of a shared static one.
std::tm LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// Names widened by the similar-organization step go into XML-bound requests.
std::string EscapeAmpersands(const std::string& names) {
    return ReplaceAll(names, "&", "&amp;");
}

// A chosen name without an extension gets ".doc", as the save dialog's default extension.
std::string WithDocExtension(const std::string& path) {
    // Only the file name part is checked, so a dot in a folder name does not count. "x.txt" is
    // kept, while "report" becomes "report.doc".
    return FileNameOf(path).find('.') == std::string::npos ? path + ".doc" : path;
}

} // namespace

const char* const kReportFilter = "*.doc (*.doc)";

// `m_today` starts as LocalToday and is called again each time a date is needed. The constructor
// pushes the page's recommended flag to the templates so both start out agreeing.
TReportForms::TReportForms(TReportInputPage& page, TReportRun& run, TNotifier& notifier, TFileDialogs& files,
                           const TDiagLog& log)
    : m_page(page), m_run(run), m_notifier(notifier), m_files(files), m_log(log), m_today(LocalToday) {
    setRecommended(m_page.recommended());
}

void TReportForms::setRecommended(bool ticked) {
    m_page.setRecommended(ticked);
    m_run.templates().setRecommended(ticked);
}

// The buffer holds the ten characters of yyyy-mm-dd plus the terminator.
std::string TReportForms::dateText() const {
    const std::tm today = m_today();
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &today);
    return date;
}

// Indexed by tab; a tab outside the table gives an empty message.
const char* InputCheckMessage(int tab) {
    static const char* const messages[kFormTabCount] = {
        "请输入机构名称！", "请输入人物名称！", "请输入主题名称！",
        "请输入基金名称！", "请输入学科名称！", "请输入组可查询内容！",
    };
    return tab >= 0 && tab < kFormTabCount ? messages[tab] : "";
}

bool TReportForms::checkInput() {
    // The combined tab accepts any one of its three fields. A field counts only when it is filled
    // and its text is not blank after trimming.
    static const std::vector<F> subjects[kFormTabCount] = {
        {F::JgName1}, {F::RwName2}, {F::ZtName3},
        {F::JjName4}, {F::XkName5}, {F::RwName6, F::JgName6, F::ZtName6},
    };
    for (F f : subjects[m_page.tab()])
        if (m_page.filled(f) && !Trim(m_page.text(f)).empty()) return true;
    m_notifier.message(InputCheckMessage(m_page.tab()));
    return false;
}

std::string TReportForms::GetFileName() const {
    // Only five subjects are listed; the combined tab returns before the array is indexed. Other
    // tabs give "<shortened subject>_<kind>_<date>".
    static const F subjects[kFormTabCount] = {F::JgName1, F::RwName2, F::ZtName3, F::JjName4, F::XkName5};
    const int tab = m_page.tab();
    const std::string kind = ReportKindName(tab + 1) + "_" + dateText();
    if (tab == ftCombined) return kind;
    return ShortenName(m_page.text(subjects[tab])) + "_" + kind;
}

// Any pending suggestion is cleared before anything else. The fund and topic tabs choose their own
// targets, while the other tabs ask for the target before the request is built.
void TReportForms::generateReport() {
    if (clearPendingSuggestion) clearPendingSuggestion();
    if (m_run.busy()) {
        m_notifier.notice("报告生成未结束，请结束后在重新生成！");
        return;
    }
    if (!checkInput() || !m_dialogs) return;
    const int tab = m_page.tab();
    if (tab == ftFund) return fundRequest();
    if (tab == ftTopic) return topicProcedure();
    const std::string target = chooseTarget(GetFileName());
    if (target.empty()) return;
    switch (tab) {
    case ftOrganization:
        return organizationReport(target);
    case ftPerson:
        return personReport(target);
    case ftDiscipline:
        return disciplineReport(target);
    case ftCombined:
        return combinedReport(target);
    }
}

std::string TReportForms::chooseTarget(const std::string& proposedName) {
    // A cancelled dialog or an empty name gives an empty target, which stops the report.
    const std::optional<std::string> chosen = m_files.saveFile("另存为", proposedName, kReportFilter);
    return chosen && !chosen->empty() ? WithDocExtension(*chosen) : std::string();
}

void TReportForms::resetRequest(int reportType) {
    m_request = TBatchModal{};
    m_request.ReportType = reportType;
}

// With `journals` false, the journal and conference lists keep their reset values, as the combined
// report uses.
void TReportForms::takeOptions(bool journals) {
    m_request.UserFixedField = m_page.UserFixedOptions();
    m_request.HxkField = m_page.HxkOptions();
    if (!journals) return;
    m_request.QkField = m_page.QkOptions();
    m_request.HyField = m_page.HyOptions();
}

// Unlike takeOptions, the statistics request always carries all four option lists from the page.
TStatisticsRequest TReportForms::statisticsRequest(const std::string& subject, const std::string& second,
                                                   const char* chapterKey, const std::string& topic,
                                                   const std::string& discipline) const {
    TStatisticsRequest r;
    r.subject = subject;
    r.secondSubject = second;
    r.chapterKey = chapterKey;
    r.topicRestriction = topic;
    r.discipline = discipline;
    r.searchFields = m_page.UserFixedOptions();
    r.coreLists = m_page.HxkOptions();
    r.journalCodes = m_page.QkOptions();
    r.conferenceCodes = m_page.HyOptions();
    return r;
}

void TReportForms::takeStatistics(const TStatisticsResult& result) {
    m_request.ExcludedIds = result.excludedIds;
    m_request.ExcludedOrgs = result.excludedOrgs;
    m_request.ExcludedJournals = result.excludedJournals;
    m_request.ExcludedPersons = result.excludedPersons;
    m_request.ExcludedFunds = result.excludedFunds;
    m_request.ToChinese = result.toChinese;
    m_request.ToEnglish = result.toEnglish;
}

void TReportForms::run(const std::string& target) {
    m_run.RunReport(m_request, target);
}

// Widened names replace the typed organization names. A cancelled similar-organization step stops
// here, and on acceptance the statistics expression becomes the organization name.
void TReportForms::organizationReport(const std::string& target) {
    resetRequest(rkOrganization);
    m_request.JgName = m_page.value(F::JgName1);
    m_request.ZtName = m_page.value(F::ZtName1);
    m_request.XkName = m_page.value(F::XkName1);
    takeOptions(true);
    m_dialogs->clearSimilarCancel();
    if (std::string widened = m_dialogs->extendOrgNames(m_request.JgName); !widened.empty())
        m_request.JgName = widened;
    if (m_dialogs->similarCancelled()) return;
    const TStatisticsResult result = m_dialogs->showStatisticsDialog(
        statisticsRequest(m_request.JgName, "", "o2.1.1", m_request.ZtName, m_request.XkName));
    if (!result.accepted) return;
    m_request.JgName = result.expression;
    takeStatistics(result);
    run(target);
}

// Organizations widened from the person are escaped for XML. The statistics result only adds
// exclusions; the person name stays as typed.
void TReportForms::personReport(const std::string& target) {
    resetRequest(rkPerson);
    m_request.RwName = m_page.value(F::RwName2);
    m_request.JgName = m_page.value(F::JgName2);
    m_request.ZtName = m_page.value(F::ZtName2);
    m_request.XkName = m_page.value(F::XkName2);
    takeOptions(true);
    m_dialogs->clearSimilarCancel();
    if (std::string orgs = m_dialogs->extendPersonOrgs(m_request.RwName, m_request.JgName); !orgs.empty())
        m_request.JgName = EscapeAmpersands(orgs);
    if (m_dialogs->similarCancelled()) return;
    const TStatisticsResult result = m_dialogs->showStatisticsDialog(
        statisticsRequest(m_request.RwName, m_request.JgName, "p2.1.1", m_request.ZtName, m_request.XkName));
    if (!result.accepted) return;
    takeStatistics(result);
    run(target);
}

// No dialogs: only the discipline name and the core-list options are used.
void TReportForms::disciplineReport(const std::string& target) {
    resetRequest(rkDiscipline);
    m_request.XkName = m_page.value(F::XkName5);
    m_request.HxkField = m_page.HxkOptions();
    run(target);
}

// Organization names are widened in preference to the person's organizations. A cancelled similar
// step is not checked, and no statistics dialog is shown.
void TReportForms::combinedReport(const std::string& target) {
    resetRequest(rkCombined);
    m_request.RwName = m_page.value(F::RwName6);
    m_request.JgName = m_page.value(F::JgName6);
    m_request.ZtName = m_page.value(F::ZtName6);
    takeOptions(false);
    std::string orgs;
    if (!m_request.JgName.empty())
        orgs = m_dialogs->extendOrgNames(m_request.JgName);
    else if (!m_request.RwName.empty())
        orgs = m_dialogs->extendPersonOrgs(m_request.RwName, "");
    if (!orgs.empty()) m_request.JgName = EscapeAmpersands(orgs);
    run(target);
}

void TReportForms::fundRequest() {
    resetRequest(rkFund);
    m_request.JjName = m_page.value(F::JjName4);
    m_request.ZtName = m_page.value(F::ZtName4);
    m_request.JgName = m_page.value(F::JgName4);
    m_request.XkName = m_page.value(F::XkName4);
    m_request.TrendAnalysis = m_page.trendAnalysis();
    m_request.TrendWords = m_page.value(F::QsfxName4);
    m_request.BeginYear = m_page.beginYear();
    m_request.EndYear = m_page.endYear();
    m_request.ItemCount = m_page.itemCount();
    // The checks run in this order, and each shows its message and stops before any dialog opens.
    if (m_request.JjName.empty()) return m_notifier.message("基金不能为空！");
    if (m_request.TrendAnalysis && Trim(m_request.TrendWords).empty())
        return m_notifier.message("趋势分析内容不能为空！");
    if (m_request.EndYear < m_request.BeginYear) return m_notifier.message("结束时间必须大于开始时间！");
    if (!m_request.JgName.empty()) {
        // The workbook is made even when the similar-organization step was closed.
        m_dialogs->clearSimilarCancel();
        if (std::string widened = m_dialogs->extendOrgNames(m_request.JgName); !widened.empty())
            m_request.JgName = widened;
    }
    m_dialogs->makeFundWorkbook(m_request);
}

// The statistics dialog gets the field's raw text, and its accepted expression names the target
// file and feeds the keyword push.
void TReportForms::topicProcedure() {
    const TStatisticsResult result = m_dialogs->showStatisticsDialog(
        statisticsRequest(m_page.text(F::ZtName3), "", "k2.1.1", "", m_page.value(F::XkName3)));
    if (!result.accepted) return;
    const std::string expression = result.expression;
    const std::string target = chooseTarget(ShortenName(expression) + "_主题报告_" + dateText());
    if (target.empty()) return;
    const TKeywordPushResult push = m_dialogs->showKeywordPush(expression);
    if (SplitWords(push.words).empty())
        singleTopic(expression, result, target);
    else
        multiTopic(expression, result, push.words, push.combine, target);
}

// Empty items from the comma-text split are dropped, so a push with no words leads to a single
// report.
std::vector<std::string> TReportForms::SplitWords(const std::string& words) {
    std::vector<std::string> out;
    for (std::string& word : SplitCommaText(words))
        if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// The expression is written back into the page field first, so the value read for ZtName is the
// expression. Statistics are taken before the options.
void TReportForms::takeTopic(const std::string& expression, const TStatisticsResult& result) {
    m_page.setText(F::ZtName3, expression);
    resetRequest(rkTopic);
    m_request.ZtName = m_page.value(F::ZtName3);
    m_request.XkName = m_page.value(F::XkName3);
    takeStatistics(result);
    takeOptions(true);
}

void TReportForms::singleTopic(const std::string& expression, const TStatisticsResult& result,
                               const std::string& target) {
    // Only std::exception is caught; it is logged and the report is not run.
    try {
        takeTopic(expression, result);
        run(target);
    } catch (const std::exception& e) {
        m_log.log("StartSideWord_Zt", e.what());
    }
}

// Each pushed word becomes its own request with only topic, subject, discipline and search fields.
// With `combine`, word "x" and expression "y" give "(x) AND (y)".
void TReportForms::multiTopic(const std::string& expression, const TStatisticsResult& result,
                              const std::string& words, bool combine, const std::string& target) {
    const std::string discipline = m_page.value(F::XkName3);
    const std::string fields = m_page.UserFixedOptions();
    const auto topic = [&](const std::string& zt, const std::string& subject) {
        auto request = std::make_shared<TBatchModal>();
        request->ReportType = rkTopic;
        request->ZtName = zt;
        request->SubjectName = subject;
        request->XkName = discipline;
        request->UserFixedField = fields;
        m_batch.push_back(std::move(request));
    };
    // The batch is cleared before being filled; the `topic` lambda appends to it through `this`.
    m_batch.clear();
    for (const std::string& word : SplitWords(words)) {
        const std::string zt = combine ? "(" + word + ") AND (" + expression + ")" : word;
        topic(zt, zt);
    }
    // The main report is the one the user shaped in the statistics dialog and named;
    // the reports of the pushed words go beside it.
    takeTopic(expression, result);
    m_request.SubjectName = expression;
    // A copy is queued, so later resets of `m_request` leave it unchanged.
    m_batch.push_back(std::make_shared<TBatchModal>(m_request));
    // There is one target per request, and only the last, the main report, is named by the user;
    // all reports go to that target's folder.
    std::vector<std::string> targets(m_batch.size());
    targets.back() = target;
    m_run.RunBatch(WithTrailingSlash(FolderOf(target)), m_batch, std::move(targets));
}

} // namespace norix
