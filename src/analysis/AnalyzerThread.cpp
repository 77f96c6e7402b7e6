/*
 * Runs one segmentation request on a task pool: Start() wraps the text in a shared task, and the
 * pool lambda's copy of the shared_ptr keeps it alive until run() finishes. run() gets the answer
 * from RequestSegments and passes it to OnSegments on the pool thread.
 */
#include "analysis/AnalyzerThread.h"

#include "analysis/StatsRequests.h"
#include "base/TaskPool.h"

namespace norix {

void TAnalyzerThread::Start(TTaskPool& pool, std::shared_ptr<const TRequestLayer> layer, std::string text,
                            SegmentsCallback onSegments) {
    auto worker = std::make_shared<TAnalyzerThread>(std::move(layer), std::move(text));
    worker->OnSegments = std::move(onSegments);
    pool.submit([worker] { worker->run(); });
}

TAnalyzerThread::TAnalyzerThread(std::shared_ptr<const TRequestLayer> layer, std::string text)
    : m_layer(std::move(layer)), m_text(std::move(text)) {}

void TAnalyzerThread::run() {
    const std::string answer = RequestSegments(*m_layer, m_text);
    if (OnSegments) OnSegments(answer);
}

} // namespace norix
