/*
 * Opens the report forms' dialogs over the main window, mostly by forwarding to the free Show
 * functions or to the similar-organization helper. The keyword push and the navigation dialog also
 * read the input page's current state, so their results depend on what the user has entered at the
 * time of the call. The similar-organization calls share the cancel flag held by m_similar.
 */
#include "app/ui/QtFormDialogs.h"

#include <QLineEdit>

#include "analysis/ui/KeyWordPushFRM.h"
#include "analysis/ui/WordCountFRM.h"
#include "navigation/ui/NavigateForm2.h"
#include "report/FundWorkbook.h"
#include "report/ui/ReportInputPageView.h"

namespace norix {

TQtFormDialogs::TQtFormDialogs(TAppContext& context, TReportInputPageView& input, QWidget* parent)
    : m_ctx(context), m_input(input), m_parent(parent), m_similar(context, parent) {}

TStatisticsResult TQtFormDialogs::showStatisticsDialog(const TStatisticsRequest& request) {
    return ShowStatisticsDialog(m_ctx, request, m_parent);
}

TKeywordPushResult TQtFormDialogs::showKeywordPush(const std::string& topicExpression) {
    // The hot words are limited as the topic form limits its report.
    const TReportInputPage& page = m_input.logic();
    TKeywordPushForm form;
    form.searchFields = page.UserFixedOptions();
    // The discipline is passed only when that field is filled; otherwise it stays at the form's
    // default.
    if (page.filled(TFormField::XkName3)) form.discipline = page.text(TFormField::XkName3);
    form.coreLists = page.HxkOptions();
    return ShowKeywordPush(m_ctx, topicExpression, m_parent, form);
}

std::string TQtFormDialogs::extendOrgNames(const std::string& orgNames) {
    return m_similar.extendOrgNames(orgNames);
}

std::string TQtFormDialogs::extendPersonOrgs(const std::string& person, const std::string& orgNames) {
    return m_similar.extendPersonOrgs(person, orgNames);
}

// The cancel flag stays set until clearSimilarCancel is called, so callers must clear it before
// the next run.
bool TQtFormDialogs::similarCancelled() const {
    return m_similar.similarCancelled();
}

void TQtFormDialogs::clearSimilarCancel() {
    m_similar.clearSimilarCancel();
}

bool TQtFormDialogs::navigate(int kind, const std::string& startText, std::string& fieldText) {
    // The navigation dialog is told whether the fund tab is showing, and it writes its choice into
    // fieldText.
    const bool fundPage = m_input.logic().tab() == ftFund;
    return ShowNavigation(m_ctx, kind, startText, m_input.navigationField(), fieldText, fundPage);
}

void TQtFormDialogs::makeFundWorkbook(const TBatchModal& request) {
    MakeFundWorkbook(m_ctx, request);
}

} // namespace norix
