/*
 * Takes a report request to a written document, alone or as one item of a batch. RunReport and
 * RunBatch load the catalogue's chapters through the runner and drop those the template has no
 * placeholder for. startWorkers then adds one fetch task per chapter with a key name to the task
 * group. Each result comes back through the poster to deliverResult, is held by TStarting while a
 * start is in progress, and otherwise goes to handleResult and OnResult. checkCompletion calls
 * OnSuccess once every chapter is finished, which writes the single report or the batch item and
 * moves the batch on. m_stage decides what may start next, and renewing m_life drops results from
 * a run that has gone.
 */
#include "report/ReportRun.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/BlockingRunner.h"
#include "base/FileUtil.h"
#include "base/MainLoop.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "report/DataFactoryThread.h"
#include "report/ReportDocument.h"
#include "report/ReportNames.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
#include "service/Notifier.h"
#include "service/UserService.h"

namespace norix {

namespace {

// The default source of the date reports carry; localtime_r fills a local copy, so no static
// buffer is shared.
std::tm LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// Timestamp for the diagnostic info pane lines only.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &t);
    return buffer;
}

// "%.15g" drops trailing zeros: 2.0 prints as "2" and 1.25 as "1.25".
std::string SecondsText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", seconds);
    return buffer;
}

} // namespace

// A setting of 0 gives 1, 100 gives 64, and an absent key gives 8.
size_t ChapterFetchLimit(const TSettings& settings) {
    return static_cast<size_t>(std::clamp(settings.readInt("IsShow", "ChapterFetches", 8), 1, 64));
}

// A null progress falls back to m_quiet, whose methods do nothing, so m_progress is never null.
// The task group starts at 8 until startWorkers sets the limit from the settings.
TReportRun::TReportRun(std::string appDir, const TSettings& settings, const TRequestLayer& layer,
                       const TDataInterface& data, TUserService& users, TNotifier& notifier,
                       TErrorReporter& errors, const TDiagLog& log, TPoster& poster, TTaskPool& pool,
                       TReportProgress* progress)
    : m_appDir(std::move(appDir)), m_settings(settings), m_layer(layer), m_users(users), m_notifier(notifier),
      m_errors(errors), m_log(log), m_poster(poster), m_progress(progress ? progress : &m_quiet),
      m_templates(m_appDir, settings, data), m_catalogue(data, m_templates, settings, errors),
      m_today(LocalToday), m_runner(&InlineRunner()), m_fetches(pool, 8) {}

TReportRun::~TReportRun() {
    // The fetches still out are waited for as the task group goes; their results belong to nobody.
    m_life.renew();
}

bool TReportRun::diagnostic() const {
    return m_log.enabled();
}

// m_total and m_completed mirror what the gauge shows; cancel and the finish steps call
// setParts(m_total, 0) to empty the gauge while keeping its total.
void TReportRun::setParts(size_t total, size_t completed) {
    m_total = total;
    m_completed = completed;
    m_progress->partsChanged(total, completed);
}

// m_life is renewed before the list is emptied, so a late result carrying a slot of the old list
// is dropped rather than written into the new one.
void TReportRun::clearChapters() {
    m_life.renew();
    m_chapters.clear();
}

// TStarting sets the stage before the blocking requests, so busy() refuses a second start and
// early results are held. Its destructor replays them and leaves the stage at Fetching, or Idle
// when no fetch is running. With no runnable chapter nothing is written.
void TReportRun::RunReport(const TBatchModal& request, const std::string& targetFile) {
    if (busy()) {
        m_notifier.message("报告执行中！");
        return;
    }
    TStarting starting(*this, TRunStage::Starting);
    clearChapters();
    m_request = request;
    m_targetFile = targetFile;
    // A failed catalogue request leaves an empty list, which ends the run without writing.
    m_runner->run([this] { m_chapters = m_catalogue.ForRequest(m_request, false).value_or(TDirList{}); });
    loadTemplateAndFilter(m_request);
    if (CatalogueCount(m_chapters) > 0) startWorkers();
}

// A chapter stays only when the template holds "{#KeyName}", compared in ASCII lower case: KeyName
// "A1" matches "{#a1}". Chapters with an empty KeyName always stay but are never fetched.
void TReportRun::loadTemplateAndFilter(const TBatchModal& request) {
    m_document = ReadTemplate(m_templates.path(request.ReportType), false);
    std::unordered_set<std::string> pieces;
    for (const std::string& piece : BracedTexts(m_document))
        pieces.insert(ToLowerAscii(piece));
    std::erase_if(m_chapters, [&](const std::shared_ptr<TDirModal>& d) {
        return !d->KeyName.empty() && !pieces.contains(ToLowerAscii("{#" + d->KeyName + "}"));
    });
}

// Every progress row is added before any task starts, so a result always finds its row. The tasks
// share a context holding a snapshot of the request layer and the user id instead of reading the
// run's members.
void TReportRun::startWorkers() {
    m_progress->progressShown();
    m_runState = rsRunning;
    const size_t total = CatalogueCount(m_chapters);
    m_rows.clear();
    m_progress->rowsCleared();
    setParts(total, 0);

    auto context = std::make_shared<TFetchContext>();
    context->layer = SnapshotLayer(m_layer);
    context->uid = m_users.user().uid;
    m_fetches.setLimit(ChapterFetchLimit(m_settings));
    const TDelivery toRun = m_life.delivery(m_poster);
    // The callback's text arguments are ignored; handleResult reads them from the worker. Going
    // through toRun drops the call once m_life has been renewed.
    const TDataFactoryThread::ResultCallback deliver =
        [toRun, this](const std::shared_ptr<TDataFactoryThread>& worker, const std::string&, double,
                      const std::string&, const std::string&,
                      const std::string&) { toRun([this, worker] { deliverResult(worker); }); };

    // The report log is opened once, with the first runnable chapter's PingString, before that
    // chapter's row is added.
    bool first = true;
    int logId = 0;
    bool logOpen = false;
    std::vector<std::pair<TDirModal, size_t>> launch;
    for (size_t slot = 0; slot < m_chapters.size(); ++slot) {
        TDirModal& chapter = *m_chapters[slot];
        if (chapter.KeyName.empty()) continue;
        try {
            if (first) {
                first = false;
                m_runner->run([&] { logId = m_users.openReportLog(chapter.PingString); });
                logOpen = true;
            }
            TProgressRow row;
            row.KeyName = chapter.KeyName;
            row.Name = chapter.Name;
            if (diagnostic()) row.PingString = chapter.PingString;
            row.chapter = m_chapters[slot];
            m_rows.push_back(row);
            m_progress->rowAdded(m_rows.size() - 1, m_rows.back());
            // launch holds a copy of each chapter, which is what the task works on; the slot leads
            // its result back to the run's own entry.
            launch.emplace_back(chapter, slot);
        } catch (const std::exception& e) {
            m_log.log("StartThreadInfo", e.what());
            // A chapter that never got its task would otherwise hold the run open for ever.
            chapter.ErrorText = e.what();
            chapter.Finished = 1;
        }
    }
    // In catalogue order; the group lets the limit's number out at once.
    for (auto& [chapter, slot] : launch) {
        try {
            TDataFactoryThread::Start(m_fetches, chapter, slot, context, deliver);
        } catch (const std::exception& e) {
            // No thread to run it on: the chapter fails, so that the run still completes.
            m_log.log("StartThreadInfo", e.what());
            chapter.ErrorText = e.what();
            // A chapter that cannot start is reported through deliver like a real result, so it
            // reaches handleResult through the poster and counts as finished.
            deliver(std::make_shared<TDataFactoryThread>(chapter, slot, context, deliver), chapter.KeyName, 0,
                    chapter.PingString, chapter.ErrorText, "");
        }
    }
    // The log is closed once the last chapter has been let out, through the same group, so
    // that the run never holds more connections than the limit allows.
    try {
        if (logOpen)
            m_fetches.add([context, logId] { TUserService::CloseReportLog(*context->layer, logId); });
    } catch (const std::exception& e) {
        m_log.log("StartThreadInfo", e.what());
    }
    // When every chapter failed before launch, no result will ever arrive, so completion has to be
    // checked here.
    if (FinishedCount(m_chapters) > 0) checkCompletion();
}

// While a start is in progress, results wait in m_held, in arrival order, until ~TStarting replays
// them.
void TReportRun::deliverResult(const std::shared_ptr<TDataFactoryThread>& worker) {
    if (starting())
        m_held.push_back(worker);
    else
        handleResult(*worker);
}

TReportRun::TStarting::TStarting(TReportRun& run, TRunStage stage) : m_run(run) {
    m_run.m_stage = stage;
}

TReportRun::TStarting::~TStarting() {
    // Results that came in while the run was starting, in their order; a result
    // may end the run, after which the rest belong to nobody.
    std::vector<std::shared_ptr<TDataFactoryThread>> held = std::move(m_run.m_held);
    m_run.m_held.clear();
    for (const auto& worker : held) {
        // The stop guards against a replayed result that completed the run: the rest would be
        // counted into a finished run.
        if (m_run.m_runState != rsRunning) break;
        m_run.handleResult(*worker);
    }
    // A batch item's start is settled by the batch loop, which goes on or waits.
    if (m_run.m_stage == TRunStage::Starting)
        m_run.m_stage = m_run.m_runState == rsRunning ? TRunStage::Fetching : TRunStage::Idle;
}

// The result's fields are copied into the run's chapter and it is marked finished before OnResult,
// so FinishedCount already includes it. The slot check skips a slot beyond the current list.
void TReportRun::handleResult(const TDataFactoryThread& worker) {
    const TDirModal& done = worker.chapter();
    if (worker.slot() < m_chapters.size()) {
        TDirModal& chapter = *m_chapters[worker.slot()];
        chapter.ResultText = done.ResultText;
        chapter.ErrorText = done.ErrorText;
        chapter.StartTime = done.StartTime;
        chapter.EndTime = done.EndTime;
        chapter.Finished = 1;
    }
    OnResult(worker, done.KeyName, worker.seconds(), done.PingString, done.ErrorText, done.ResultText);
}

// The row is found by KeyName: with duplicate keys only the first row changes, and a key with no
// row is ignored without checking completion.
void TReportRun::OnResult(const TDataFactoryThread&, const std::string& keyName, double seconds,
                          const std::string&, const std::string& errorText, const std::string&) {
    const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                  [&](const TProgressRow& r) { return r.KeyName == keyName; });
    if (row == m_rows.end()) return;
    const size_t total = CatalogueCount(m_chapters);
    setParts(total, FinishedCount(m_chapters));
    if (!errorText.empty()) {
        row->Status = TRowStatus::Failed;
        row->Icon = riFailed;
        if (diagnostic()) row->ErrorText = errorText;
    } else {
        row->Status = TRowStatus::Finished;
        row->Icon = riFinished;
    }
    row->Seconds = SecondsText(seconds);
    m_progress->rowChanged(static_cast<size_t>(row - m_rows.begin()), *row);
    if (diagnostic())
        m_progress->infoAppended("KeyName:=" + keyName + "======当前进度:" + std::to_string(m_completed) +
                                 ",总进程数：" + std::to_string(total) + ",时间：" + NowText());
    checkCompletion();
}

// Moving to rsDone makes completion fire once, even when it is checked again afterwards.
void TReportRun::checkCompletion() {
    if (FinishedCount(m_chapters) == CatalogueCount(m_chapters) && m_runState != rsDone) {
        m_runState = rsDone;
        OnSuccess(bmGenerated);
    }
}

// During BatchStarting, continueBatch's loop is already on the stack and takes the next item
// itself, so it is not called again here.
void TReportRun::OnSuccess(int code) {
    if (!BatchMode()) {
        finishSingle();
        return;
    }
    finishBatchItem(code);
    if (m_stage != TRunStage::BatchStarting) continueBatch();
}

// The order matters: renewing m_life drops results posted from now on, cancelling the group stops
// tasks not yet started, and waiting lets the running ones end before m_held is cleared. Rows
// still waiting are shown as cancelled.
void TReportRun::cancel() {
    if (!busy()) return;
    m_life.renew();
    m_fetches.cancel();
    m_runner->run([this] { m_fetches.wait(); });
    m_held.clear();
    m_batchQueue.clear();
    m_batchIndex = 0;
    if (m_runState == rsRunning) m_runState = rsDone;
    if (m_batchState == bsRunning) m_batchState = bsDone;
    m_errors.setQuiet(false);
    m_stage = TRunStage::Idle;
    setParts(m_total, 0);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        TProgressRow& row = m_rows[i];
        if (row.Icon != riWaiting) continue;
        row.Status = TRowStatus::Cancelled;
        row.Icon = riFailed;
        m_progress->rowChanged(i, row);
    }
}

// The gauge shows the document's build progress through the callback and is emptied afterwards.
// The stage goes Idle before the failure or the open is reported, so the window can start another
// run.
void TReportRun::finishSingle() {
    setParts(m_total, 0);
    const std::string path = SingleReportPath(m_targetFile);
    std::string error;
    const bool written =
        BuildReportDocument(m_document, m_chapters, m_request, m_appDir + "Resources/czlym.htm", today(),
                            path, &error, [this](size_t done, size_t total) { setParts(total, done); });
    setParts(m_total, 0);
    m_stage = TRunStage::Idle;
    if (!written) {
        m_progress->reportFailed(m_request, path, error);
        m_notifier.error(error);
        return;
    }
    m_lastPath = path;
    m_progress->reportWritten(m_request, path, false);
    m_notifier.openWritten(path);
}

// Only code 14 writes a document. PrepareBatchSubject changes the shared request in place, and a
// failed write turns the mark into 13. The index moves on in every case, so the same item is never
// finished twice.
void TReportRun::finishBatchItem(int code) {
    TBatchModal& request = *m_batchQueue[m_batchIndex];
    int mark = code;
    if (code == bmGenerated) {
        PrepareBatchSubject(request);
        const std::string& target = m_batchTargets[m_batchIndex];
        const std::string path =
            target.empty() ? BatchReportPath(m_folder, request, today()) : SingleReportPath(target);
        std::string error;
        if (BuildReportDocument(m_document, m_chapters, request, m_appDir + "Resources/czlym.htm", today(),
                                path, &error, [this](size_t done, size_t total) { setParts(total, done); })) {
            m_batchPaths[m_batchIndex] = path;
            m_progress->reportWritten(request, path, true);
            if (m_sender && m_batchState == bsRunning && m_sender(request, path))
                m_progress->reportSent(request, path);
        } else {
            m_log.log("CreateBatchWord", error);
            m_progress->reportFailed(request, path, error);
            mark = bmNothing;
        }
    }
    m_batchMarks[m_batchIndex] = mark;
    m_progress->batchRowMarked(m_batchIndex, mark);
    ++m_batchIndex;
}

// targets is padded with empty strings to the queue's length, so a row without a target is named
// from its subject. Error messages stay quiet until the batch ends or is cancelled.
void TReportRun::RunBatch(const std::string& folder, std::vector<std::shared_ptr<TBatchModal>> rows,
                          std::vector<std::string> targets) {
    if (busy()) return;
    m_batchState = bsRunning;
    m_batchQueue = std::move(rows);
    m_batchMarks.assign(m_batchQueue.size(), bmWaiting);
    m_batchPaths.assign(m_batchQueue.size(), std::string());
    m_batchTargets = std::move(targets);
    m_batchTargets.resize(m_batchQueue.size());
    m_folder = WithTrailingSlash(folder);
    m_batchIndex = 0;
    m_errors.setQuiet(true);
    continueBatch();
}

void TReportRun::continueBatch() {
    m_stage = TRunStage::BatchStarting;
    // Items without chapters complete at once; a loop keeps a long run of them off the stack.
    while (m_batchIndex < m_batchQueue.size()) {
        // True only when the item's fetches are running; on false the item is already marked and
        // the index has moved on.
        if (prepareBatchItem()) {
            m_stage = TRunStage::BatchFetching;
            return;
        }
    }
    OnBatchSuccess();
}

// Results replayed as the TStarting scope closes may complete the item. Because the stage is still
// BatchStarting, that completion only advances the index, and the false return lets
// continueBatch's loop go on.
bool TReportRun::prepareBatchItem() {
    try {
        bool nothingToRun = false;
        {
            TStarting starting(*this, TRunStage::BatchStarting);
            clearChapters();
            const TBatchModal& request = *m_batchQueue[m_batchIndex];
            m_runner->run([&] { m_chapters = m_catalogue.ForRequest(request, true).value_or(TDirList{}); });
            loadTemplateAndFilter(request);
            nothingToRun = CatalogueCount(m_chapters) == 0;
            if (!nothingToRun) startWorkers();
        }
        if (nothingToRun) {
            // The item is marked 13 without writing a document, and the stage keeps OnSuccess from
            // re-entering continueBatch.
            OnSuccess(bmNothing);
            return false;
        }
        // Chapters that could not start, or results that came in while starting,
        // may already have completed the item.
        return m_runState == rsRunning;
    } catch (const std::exception& e) {
        // Marked and passed over, so that a batch never stays stuck in state 1.
        m_log.log("CreateBatchWord", e.what());
        finishBatchItem(bmNothing);
        return false;
    }
}

// The queue is emptied, but the marks and written paths remain readable for the batch window.
void TReportRun::OnBatchSuccess() {
    m_stage = TRunStage::Idle;
    m_batchQueue.clear();
    m_batchIndex = 0;
    setParts(m_total, 0);
    m_batchState = bsDone;
    m_errors.setQuiet(false);
    m_progress->batchFinished();
}

} // namespace norix
