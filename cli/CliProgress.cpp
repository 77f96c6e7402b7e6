#include "CliProgress.h"

#include <algorithm>
#include <iostream>

#include "base/FileUtil.h"
#include "report/ReportRun.h"

namespace norix::cli {

TCliProgress::TCliProgress(bool terminal) : m_terminal(terminal) {}

void TCliProgress::startBatch(const std::vector<TBatchRow>& rows) {
    m_rows = rows;
    m_printed.assign(rows.size(), false);
    m_batch = true;
    m_marked = 0;
}

std::string TCliProgress::where() const {
    if (!m_batch) return "";
    return "report " + std::to_string(std::min(m_marked + 1, m_rows.size())) + " of " +
           std::to_string(m_rows.size()) + ": ";
}

void TCliProgress::finishLine() {
    m_active = false;
    endLine();
}

void TCliProgress::endLine() {
    if (!m_lineOpen) return;
    std::cerr << "\n";
    m_lineOpen = false;
}

void TCliProgress::rowsCleared() {
    m_active = true;
    m_chaptersFailed = false;
    m_writeError.clear();
    m_shownDone = 0;
}

void TCliProgress::rowChanged(size_t, const TProgressRow& row) {
    if (row.Icon != 2) return;
    m_chaptersFailed = true;
    const std::string reason =
        row.chapter && !row.chapter->ErrorText.empty() ? row.chapter->ErrorText : row.ErrorText;
    endLine();
    std::cerr << "norix-cli: " << where() << "chapter " << row.KeyName << " (" << row.Name
              << ") could not be fetched: " << (reason.empty() ? "no reason given" : reason) << "\n";
}

void TCliProgress::partsChanged(size_t total, size_t completed) {
    // The run resets its gauge to 0 when a report is done; the line keeps the real count.
    if (!m_active) return;
    m_shownDone = std::max(m_shownDone, std::min(completed, total));
    if (!m_terminal || total == 0) return;
    const size_t width = 30, filled = width * m_shownDone / total;
    std::cerr << "\r" << where() << "[" << std::string(filled, '#') << std::string(width - filled, '.')
              << "] " << m_shownDone << "/" << total << " chapters" << std::flush;
    m_lineOpen = true;
}

void TCliProgress::reportWritten(const TBatchModal&, const std::string&, bool) {
    finishLine();
}

void TCliProgress::reportSent(const TBatchModal& request, const std::string& path) {
    std::cout << "sent " << path << " for request " << request.SubjectName << "\n" << std::flush;
}

void TCliProgress::reportFailed(const TBatchModal&, const std::string&, const std::string& error) {
    finishLine();
    m_writeFailed = true;
    m_writeError = error;
}

std::string TCliProgress::whyNothing(const TBatchModal& request) const {
    if (!m_writeError.empty()) return m_writeError;
    if (!m_run) return "nothing to generate";
    const std::string& refused = m_run->catalogue().lastError();
    if (!refused.empty()) return "no catalogue: " + refused;
    const std::string name = m_run->templates().fileName(request.ReportType);
    if (name.empty()) return "this report type has no template";
    const std::string path = m_run->templates().path(request.ReportType);
    if (!FileExists(path)) return "no template " + path;
    return "the catalogue is empty or the template (" + path + ") names none of its chapters";
}

void TCliProgress::batchRowMarked(size_t index, int mark) {
    finishLine();
    const bool nothing = mark != bmGenerated && index < m_rows.size() && m_rows[index].request;
    if (nothing)
        std::cerr << "norix-cli: " << where() << "nothing generated: " << whyNothing(*m_rows[index].request)
                  << "\n";
    printOutcome(index, mark);
    ++m_marked;
    m_chaptersFailed = false;
    m_writeError.clear();
}

void TCliProgress::finishUnmarked() {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_printed[i]) printOutcome(i, bmNothing);
}

void TCliProgress::printOutcome(size_t index, int mark) {
    if (index >= m_rows.size() || m_printed[index]) return;
    m_printed[index] = true;
    const bool generated = mark == bmGenerated;
    const std::string path =
        generated && m_run && index < m_run->batchPaths().size() ? m_run->batchPaths()[index] : std::string();
    if (!generated || m_chaptersFailed) m_allGood = false;
    std::cout << (generated ? (m_chaptersFailed ? "generated (chapters failed)" : "generated")
                            : "nothing generated")
              << "\t" << m_rows[index].kind << "\t" << m_rows[index].summary << "\t" << path << "\n"
              << std::flush;
}

} // namespace norix::cli
