#pragma once
// What norix-cli shows while reports run. Results go to standard output: one line
// per batch report as soon as it is done. Everything else goes to standard error:
// on a terminal one progress line ("report 2 of 5 …") that ends at its real count,
// and always a line for each failed chapter or report with the reason.

#include <functional>
#include <string>
#include <vector>

#include "report/BatchList.h"
#include "report/ReportProgress.h"

namespace norix {
class TReportRun;
}

namespace norix::cli {

class TCliProgress : public TReportProgress {
public:
    /// `terminal`: whether standard error is a terminal that can take a redrawn line.
    explicit TCliProgress(bool terminal);

    /// The run whose paths, catalogue and templates explain the outcomes; borrowed.
    void attach(TReportRun& run) { m_run = &run; }
    /// Starts a batch over `rows`, numbered from 1.
    void startBatch(const std::vector<TBatchRow>& rows);
    /// Prints the result line of every batch row that has none yet (an interrupted batch).
    void finishUnmarked();

    /// Why a request gave no report: the write error, the service's refusal of the
    /// catalogue, a missing template, or an empty catalogue.
    std::string whyNothing(const TBatchModal& request) const;

    /// Some chapter of the last single report failed.
    bool chaptersFailed() const { return m_chaptersFailed; }
    /// Some report could not be written.
    bool writeFailed() const { return m_writeFailed; }
    /// Every batch report so far was generated with all its chapters.
    bool allGood() const { return m_allGood; }
    /// Number of batch rows with their outcome.
    size_t marked() const { return m_marked; }

    void rowsCleared() override;
    void rowChanged(size_t index, const TProgressRow& row) override;
    void partsChanged(size_t total, size_t completed) override;
    void reportWritten(const TBatchModal& request, const std::string& path, bool batch) override;
    /// Says on standard output which report went to the messaging service.
    void reportSent(const TBatchModal& request, const std::string& path) override;
    void reportFailed(const TBatchModal& request, const std::string& path, const std::string& error) override;
    void batchRowMarked(size_t index, int mark) override;

private:
    std::string where() const;
    /// Ends the progress line and ignores the gauge until the next report starts.
    void finishLine();
    void endLine();
    void printOutcome(size_t index, int mark);

    bool m_terminal;
    TReportRun* m_run = nullptr;
    std::vector<TBatchRow> m_rows;
    std::vector<bool> m_printed;
    bool m_batch = false;
    size_t m_marked = 0;
    bool m_chaptersFailed = false;
    bool m_writeFailed = false;
    bool m_allGood = true;
    std::string m_writeError;
    size_t m_shownDone = 0;
    bool m_lineOpen = false;
    bool m_active = false; ///< a report's chapters are being fetched or assembled
};

} // namespace norix::cli
