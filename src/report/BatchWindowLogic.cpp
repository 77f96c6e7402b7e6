/*
 * Drives the batch window. On create it takes the output folder from the settings or the home
 * folder, makes sure the list file exists and reads its rows; start runs those rows as one batch.
 * While watching is on, each poll asks the messaging service for requests, replaces the rows with
 * them and runs them. The run also holds a callback that sends each written report back through
 * the messaging client. Rows are only replaced through setRows, so the window's onRowsChanged hook
 * sees every change.
 */
#include "report/BatchWindowLogic.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/BlockingRunner.h"
#include "base/FileUtil.h"
#include "messaging/WeiXinClient.h"
#include "report/ReportRun.h"
#include "service/AppContext.h"
#include "service/FileDialogs.h"
#include "service/Notifier.h"

namespace norix {

namespace {

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

std::string DefaultBatchFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp, so the result always names some folder.
    return WithTrailingSlash(home && *home ? home : "/tmp");
}

TBatchWindowLogic::TBatchWindowLogic(TAppContext& context, TReportRun& run) : m_ctx(context), m_run(run) {}

std::string TBatchWindowLogic::listPath() const {
    return m_ctx.appDir() + "BatchList.txt";
}

void TBatchWindowLogic::create() {
    // The stored default "C:\" names no folder here; the home folder stands in for it.
    const std::string stored = m_ctx.settings().read("option", "BatchDefaultDir");
    // An empty stored value, or one that is not a folder here, gives the home folder. The setting
    // is written back only when a batch starts.
    m_folder = IsFolder(stored) ? WithTrailingSlash(stored) : DefaultBatchFolder();
    std::string error;
    if (!EnsureBatchList(listPath(), &error)) m_ctx.notifier().error(error);
    const std::optional<std::string> bytes = ReadFileBytes(listPath());
    // A file that cannot be read counts as no bytes: no rows and no error. Rows read before a
    // stopping error are still shown.
    TBatchListRead read = ReadBatchList(bytes.value_or(std::string()));
    if (!read.error.empty())
        m_ctx.notifier().error("BatchList.txt 第" + std::to_string(read.errorLine) + "行：" + read.error);
    setRows(std::move(read.rows));
}

bool TBatchWindowLogic::chooseFolder() {
    const std::string start = IsFolder(m_folder) ? m_folder : std::string();
    const std::optional<std::string> chosen = m_ctx.dialogs().chooseFolder("选择报告生成目录", start);
    // Both a cancelled dialog and an empty choice keep the current folder.
    if (!chosen || chosen->empty()) return false;
    m_folder = WithTrailingSlash(*chosen);
    return true;
}

void TBatchWindowLogic::start() {
    if (m_rows.empty()) {
        m_ctx.notifier().error("您需要配置BatchList.txt文件!\r单击确定打开此文件！");
        m_ctx.notifier().openExternal(listPath());
        return;
    }
    if (m_run.BatchState() == bsRunning) {
        m_ctx.notifier().error("报告批量执行中！");
        return;
    }
    if (m_ctx.notifier().question("确定开始启动批量生成报告？") != TNotifier::Answer::Ok) return;
    try {
        // A failed save of the folder is shown but does not stop the batch.
        m_ctx.settings().write("option", "BatchDefaultDir", m_folder);
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
    }
    m_run.RunBatch(m_folder, RowRequests(m_rows));
}

void TBatchWindowLogic::poll() {
    if (!m_watching) return;
    m_label =
        std::string(kLabel) + std::to_string(m_run.BatchState()) + ":" + std::to_string(m_run.RunState());
    // While the run is busy, a poll only refreshes the label and fetches no new requests.
    if (m_run.busy()) return;
    TSoapResult got;
    // The lambda writes `got` by reference, and `got` is read right after, so the call has to be
    // done when run returns.
    m_ctx.runner().run([&] { got = TWeiXinClient(m_ctx.layer()).GetWechatData(); });
    if (!got.ok) {
        m_ctx.notifier().error(got.error);
        return;
    }
    std::string error;
    std::optional<std::vector<TBatchRow>> rows = WeiXinRows(got.result, error);
    if (!rows) {
        // An answer that is no readable document is dropped silently; only a conversion error is
        // shown.
        if (!error.empty()) m_ctx.notifier().error(error);
        return;
    }
    setRows(std::move(*rows));
    // An empty answer still clears the rows shown, but it starts no batch.
    if (!m_rows.empty()) m_run.RunBatch(m_folder, RowRequests(m_rows));
}

TBatchWindowLogic::~TBatchWindowLogic() {
    // The run's callback captures this, so it is cleared before the logic goes away.
    if (m_watching) m_run.watchMessaging(nullptr);
}

void TBatchWindowLogic::setWatching(bool on) {
    m_watching = on;
    if (!on) {
        m_run.watchMessaging(nullptr);
        return;
    }
    // A failure is shown by the client.
    m_run.watchMessaging([this](const TBatchModal& request, const std::string& path) {
        bool sent = false;
        m_ctx.runner().run([&] {
            sent = TWeiXinClient(m_ctx.layer()).SendReport(path, request.SubjectName, m_ctx.notifier());
        });
        return sent;
    });
}

void TBatchWindowLogic::setRows(std::vector<TBatchRow> rows) {
    m_rows = std::move(rows);
    // onRowsChanged may be unset, in which case nothing is notified.
    if (onRowsChanged) onRowsChanged();
}

} // namespace norix
