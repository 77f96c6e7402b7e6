#pragma once
// The report forms' dialogs on the desktop: the output statistics dialog, the
// keyword push, the similar-organization step, the navigation dialog and the
// fund workbook, each opened over the main window.

#include "navigation/ui/QtSimilarOrgs.h"
#include "report/FormDialogs.h"

class QWidget;

namespace norix {

class TAppContext;
class TReportInputPageView;

class TQtFormDialogs : public TFormDialogs {
public:
    /// Borrows all three; the dialogs open over `parent`.
    TQtFormDialogs(TAppContext& context, TReportInputPageView& input, QWidget* parent);

    TStatisticsResult showStatisticsDialog(const TStatisticsRequest& request) override;
    TKeywordPushResult showKeywordPush(const std::string& topicExpression) override;
    std::string extendOrgNames(const std::string& orgNames) override;
    std::string extendPersonOrgs(const std::string& person, const std::string& orgNames) override;
    bool similarCancelled() const override;
    void clearSimilarCancel() override;
    bool navigate(int kind, const std::string& startText, std::string& fieldText) override;
    void makeFundWorkbook(const TBatchModal& request) override;

private:
    TAppContext& m_ctx;
    TReportInputPageView& m_input;
    QWidget* m_parent;
    TQtSimilarOrgs m_similar;
};

} // namespace norix
