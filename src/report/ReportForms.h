#pragma once
// The generate button of the report page: checks the current form, lets the
// user confirm the subject and prune the literature, widens organization names,
// asks where to save, fills the report request and starts the run; a fund form
// goes to the fund workbook, and a topic may fan out into a batch of topics.

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/BatchModal.h"
#include "report/ReportNames.h"

namespace norix {

class TDiagLog;
class TFileDialogs;
class TFormDialogs;
class TNotifier;
class TReportInputPage;
class TReportRun;
struct TStatisticsRequest;
struct TStatisticsResult;

/// The save dialog's filter for reports.
extern const char* const kReportFilter;
/// What `checkInput` says when the subject of form tab `tab` (0 to 5) is empty.
const char* InputCheckMessage(int tab);

class TReportForms {
public:
    /// Borrows everything; all must outlive the forms.
    TReportForms(TReportInputPage& page, TReportRun& run, TNotifier& notifier, TFileDialogs& files,
                 const TDiagLog& log);
    TReportForms(const TReportForms&) = delete;
    TReportForms& operator=(const TReportForms&) = delete;

    /// The dialogs the forms open; borrowed. Without them the button does nothing.
    void setDialogs(TFormDialogs& dialogs) { m_dialogs = &dialogs; }
    TFormDialogs* dialogs() const { return m_dialogs; }
    /// The date file names carry; today's local date by default.
    void setToday(std::function<std::tm()> today) { m_today = std::move(today); }
    /// "推荐机构及人物": the box and the template choice of every run follow it.
    void setRecommended(bool ticked);
    /// Clears the input suggestions' pending flag, so that a late list stays closed.
    std::function<void()> clearPendingSuggestion;

    /// The generate button (`RZB_Now_ReportClick`): checks the form, asks where the document
    /// goes and starts the report, the fund workbook or the topic's preview.
    void generateReport();
    /// `checkInput`: the current form's subject is given; tells the user otherwise.
    bool checkInput();
    /// `GetFileName`: the current form's default report name.
    std::string GetFileName() const;

    /// The request of the last single report or fund workbook, fresh for each.
    const TBatchModal& currentRequest() const { return m_request; }
    /// The requests of the last multi-topic batch, in run order.
    const std::vector<std::shared_ptr<TBatchModal>>& batchRequests() const { return m_batch; }

private:
    /// The non-empty words of the keyword push's comma list.
    static std::vector<std::string> SplitWords(const std::string& words);
    std::string dateText() const;
    /// Asks for the target file; empty when cancelled.
    std::string chooseTarget(const std::string& proposedName);
    void resetRequest(int reportType);
    void takeOptions(bool journals);
    TStatisticsRequest statisticsRequest(const std::string& subject, const std::string& second,
                                         const char* chapterKey, const std::string& topic,
                                         const std::string& discipline) const;
    void takeStatistics(const TStatisticsResult& result);
    void run(const std::string& target);

    void organizationReport(const std::string& target);
    void personReport(const std::string& target);
    void disciplineReport(const std::string& target);
    void combinedReport(const std::string& target);
    void fundRequest();
    void topicProcedure();
    void singleTopic(const std::string& expression, const TStatisticsResult& result,
                     const std::string& target);
    void multiTopic(const std::string& expression, const TStatisticsResult& result, const std::string& words,
                    bool combine, const std::string& target);
    /// The topic request as the statistics dialog left it: its expression (also put
    /// into the form's field), strikes and the form's options.
    void takeTopic(const std::string& expression, const TStatisticsResult& result);

    TReportInputPage& m_page;
    TReportRun& m_run;
    TNotifier& m_notifier;
    TFileDialogs& m_files;
    const TDiagLog& m_log;
    TFormDialogs* m_dialogs = nullptr;
    std::function<std::tm()> m_today;
    TBatchModal m_request;
    std::vector<std::shared_ptr<TBatchModal>> m_batch;
};

} // namespace norix
