#pragma once
// The report run: from a report request to a written document, single or as a
// batch, with one fetch task per runnable chapter, a limited number out at once.
// Everything here runs on the main thread; tasks hand their results over through
// the poster, and a result that arrives after its run has gone is dropped.

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Lifetime.h"
#include "base/TaskGroup.h"

#include "report/BatchModal.h"
#include "report/ChapterCatalogue.h"
#include "report/DirModal.h"
#include "report/ReportProgress.h"
#include "report/ReportTemplates.h"

namespace norix {

class TBlockingRunner;
class TDataFactoryThread;
class TDataInterface;
class TErrorReporter;
class TDiagLog;
class TNotifier;
class TPoster;
class TRequestLayer;
class TSettings;
class TTaskPool;
class TUserService;

/// `RunState`: before the first run, while chapter fetches run, once every chapter is back.
enum TRunState { rsIdle = 0, rsRunning = 1, rsDone = 2 };
/// `BatchState`: before the first batch, from its start until its last item is done, afterwards.
enum TBatchState { bsIdle = 0, bsRunning = 1, bsDone = 2 };

/// What the run is doing now. The two Part values above record outcomes for the
/// batch window's label; this alone decides what may happen next.
enum class TRunStage {
    Idle,          ///< nothing under way
    Starting,      ///< a single report's template, catalogue and log requests are out
    Fetching,      ///< a single report's chapter fetches are out
    BatchStarting, ///< a batch item is being started, or items without chapters passed over
    BatchFetching, ///< a batch item's chapter fetches are out
};

/// Chapters fetched at once: `ChapterFetches` of section `IsShow`, 8 when absent,
/// held within 1..64 (the service serves 64 connections per address).
size_t ChapterFetchLimit(const TSettings& settings);

class TReportRun {
public:
    /// Borrows everything; all must outlive the run except the fetch tasks' needs,
    /// which the run copies for them. `appDir` ends with "/". `progress` may be null.
    /// The run sends through `data`'s request layer with a data interface of its own.
    TReportRun(std::string appDir, const TSettings& settings, const TRequestLayer& layer,
               const TDataInterface& data, TUserService& users, TNotifier& notifier, TErrorReporter& errors,
               const TDiagLog& log, TPoster& poster, TTaskPool& pool, TReportProgress* progress = nullptr);
    /// Waits for the fetches still out (see cancel()).
    ~TReportRun();
    TReportRun(const TReportRun&) = delete;
    TReportRun& operator=(const TReportRun&) = delete;

    /// Runs one report into `targetFile` (its name is cleaned first) and opens it.
    /// Refused with "报告执行中！" while a run or a batch is going on.
    void RunReport(const TBatchModal& request, const std::string& targetFile);
    /// Runs the requests in order into `folder`; ignored while a run or a batch is
    /// going on. The requests are updated in place (their SubjectName) as named.
    /// `targets[i]`, when given and not empty, is the file row i is written to
    /// (cleaned as a single report's name is) instead of a name made from its subject.
    void RunBatch(const std::string& folder, std::vector<std::shared_ptr<TBatchModal>> rows,
                  std::vector<std::string> targets = {});

    /// A chapter's result, on the main thread.
    void OnResult(const TDataFactoryThread& worker, const std::string& keyName, double seconds,
                  const std::string& pingString, const std::string& errorText, const std::string& resultText);
    /// Completion of the current run or batch item: 14 every chapter back, 13 nothing to run.
    void OnSuccess(int code);
    /// End of a batch.
    void OnBatchSuccess();
    /// Leaves the run or batch under way: chapters not yet asked for are dropped, the
    /// fetches out are waited for through the runner (each ends within its request
    /// time limits) and their results dropped. Nothing is written.
    void cancel();

    TRunState RunState() const { return m_runState; }
    TBatchState BatchState() const { return m_batchState; }
    TRunStage stage() const { return m_stage; }
    bool BatchMode() const {
        return m_stage == TRunStage::BatchStarting || m_stage == TRunStage::BatchFetching;
    }
    /// True while a run or batch item is being started (its requests may be out while
    /// the window keeps working); no other run may start then.
    bool starting() const { return m_stage == TRunStage::Starting || m_stage == TRunStage::BatchStarting; }
    /// The busy test of the report forms and the main window: a run or batch is under way.
    bool busy() const { return m_stage != TRunStage::Idle; }
    size_t totalParts() const { return m_total; }
    size_t completedParts() const { return m_completed; }

    const TDirList& chapters() const { return m_chapters; }
    const std::vector<TProgressRow>& rows() const { return m_rows; }
    /// Marks of the batch rows (12 waiting, 13 nothing generated, 14 generated).
    const std::vector<int>& batchMarks() const { return m_batchMarks; }
    /// Written path per batch row, empty when none was written.
    const std::vector<std::string>& batchPaths() const { return m_batchPaths; }
    /// Path of the last single report written, empty when none.
    const std::string& lastReportPath() const { return m_lastPath; }

    TReportTemplates& templates() { return m_templates; }
    const TChapterCatalogue& catalogue() const { return m_catalogue; }
    void setProgress(TReportProgress* progress) { m_progress = progress ? progress : &m_quiet; }
    /// Runs the blocking requests of a run's start (template, catalogue, report log);
    /// in place by default. Borrowed.
    void setRunner(TBlockingRunner& runner) { m_runner = &runner; }
    /// The date reports carry; today's local date by default.
    void setToday(std::function<std::tm()> today) { m_today = std::move(today); }

    /// Sends a written report to the messaging service; true when it went.
    using TReportSender = std::function<bool(const TBatchModal& request, const std::string& path)>;
    /// While a sender is set the messaging service is watched: every report a running batch
    /// writes goes out through it. An empty sender ends the watch.
    void watchMessaging(TReportSender sender) { m_sender = std::move(sender); }

private:
    bool diagnostic() const;
    std::tm today() const { return m_today(); }
    void clearChapters();
    void loadTemplateAndFilter(const TBatchModal& request);
    void startWorkers();
    void handleResult(const TDataFactoryThread& worker);
    void deliverResult(const std::shared_ptr<TDataFactoryThread>& worker);

    // Holds back results while a run starts: the start's own requests may let the
    // window's loop deliver them before the progress rows and counters are complete.
    class TStarting {
    public:
        TStarting(TReportRun& run, TRunStage stage);
        ~TStarting();
        TStarting(const TStarting&) = delete;
        TStarting& operator=(const TStarting&) = delete;

    private:
        TReportRun& m_run;
    };
    void checkCompletion();
    void finishSingle();
    void finishBatchItem(int code);
    bool prepareBatchItem();
    void continueBatch();
    void setParts(size_t total, size_t completed);

    std::string m_appDir;
    const TSettings& m_settings;
    const TRequestLayer& m_layer;
    TUserService& m_users;
    TNotifier& m_notifier;
    /// Quiet while a batch runs: nobody sits at the screen.
    TErrorReporter& m_errors;
    const TDiagLog& m_log;
    TPoster& m_poster;
    TReportProgress m_quiet;
    TReportProgress* m_progress;
    TReportTemplates m_templates;
    TChapterCatalogue m_catalogue;
    std::function<std::tm()> m_today;
    TBlockingRunner* m_runner;
    TReportSender m_sender;

    TLifetime m_life; ///< renewed per run: a result of an earlier run is dropped
    TTaskGroup m_fetches;
    TBatchModal m_request;
    TDirList m_chapters;
    std::string m_document;
    std::vector<TProgressRow> m_rows;
    TRunStage m_stage = TRunStage::Idle;
    TRunState m_runState = rsIdle;
    TBatchState m_batchState = bsIdle;
    std::vector<std::shared_ptr<TDataFactoryThread>> m_held;
    std::vector<std::shared_ptr<TBatchModal>> m_batchQueue;
    std::vector<int> m_batchMarks;
    std::vector<std::string> m_batchPaths;
    std::vector<std::string> m_batchTargets;
    size_t m_batchIndex = 0;
    std::string m_folder;
    std::string m_targetFile;
    std::string m_lastPath;
    size_t m_total = 0;
    size_t m_completed = 0;
};

} // namespace norix
