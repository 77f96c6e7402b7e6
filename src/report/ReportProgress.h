#pragma once
// What a report run tells the window that shows its progress: the progress
// list, the gauge, the info pane and the batch rows. Every call comes on the
// main thread; every method does nothing by default.

#include <cstddef>
#include <memory>
#include <string>

namespace norix {

struct TBatchModal;
struct TDirModal;

/// Icons of the progress rows.
enum TRowIcon { riWaiting = 0, riFinished = 1, riFailed = 2 };

/// What became of a chapter; the progress view words it.
enum class TRowStatus { Waiting, Finished, Failed, Cancelled };

/// One row of the progress list ("进度页面").
struct TProgressRow {
    std::string KeyName;                     ///< "章节号"
    std::string Name;                        ///< "章节名"
    TRowStatus Status = TRowStatus::Waiting; ///< "状态"
    std::string Seconds;                     ///< "时间(秒)"
    std::string PingString;                  ///< "检索式", only in diagnostic mode
    std::string ErrorText;                   ///< "错误信息", only in diagnostic mode
    int Icon = riWaiting;
    std::shared_ptr<const TDirModal> chapter;
};

/// Batch row marks.
enum TBatchMark { bmWaiting = 12, bmNothing = 13, bmGenerated = 14 };

class TReportProgress {
public:
    virtual ~TReportProgress() = default;
    /// Bring the progress tab to the front.
    virtual void progressShown() {}
    virtual void rowsCleared() {}
    virtual void rowAdded(size_t /*row*/, const TProgressRow& /*row*/) {}
    virtual void rowChanged(size_t /*row*/, const TProgressRow& /*row*/) {}
    /// The gauge: total and completed parts.
    virtual void partsChanged(size_t /*total*/, size_t /*completed*/) {}
    /// A line for the diagnostic info pane.
    virtual void infoAppended(const std::string& /*line*/) {}
    /// A report file was written; `batch` tells a batch item from a single report.
    virtual void reportWritten(const TBatchModal& /*request*/, const std::string& /*path*/, bool /*batch*/) {}
    /// A watched batch's report went to the messaging service.
    virtual void reportSent(const TBatchModal& /*request*/, const std::string& /*path*/) {}
    /// A report could not be written.
    virtual void reportFailed(const TBatchModal& /*request*/, const std::string& /*path*/,
                              const std::string& /*error*/) {}
    virtual void batchRowMarked(size_t /*index*/, int /*mark*/) {}
    virtual void batchFinished() {}
};

} // namespace norix
