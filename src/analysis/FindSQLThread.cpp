/*
 * Runs one count request on a task pool: the shared worker is kept by the pool lambda until run()
 * returns. run() builds the expression, reports it through OnQueryText, and then requests the
 * counts for that expression and the input's chapter key, reporting them through OnCounts.
 */
#include "analysis/FindSQLThread.h"

#include "base/TaskPool.h"

namespace norix {

void TFindSQLThread::Start(TTaskPool& pool, std::shared_ptr<const TRequestLayer> layer, TCountInput input,
                           QueryTextCallback onQueryText, CountsCallback onCounts) {
    auto worker = std::make_shared<TFindSQLThread>(std::move(layer), std::move(input));
    worker->OnQueryText = std::move(onQueryText);
    worker->OnCounts = std::move(onCounts);
    pool.submit([worker] { worker->run(); });
}

TFindSQLThread::TFindSQLThread(std::shared_ptr<const TRequestLayer> layer, TCountInput input)
    : m_layer(std::move(layer)), m_input(std::move(input)) {}

void TFindSQLThread::run() {
    const std::string expression = BuildCountExpression(*m_layer, m_input);
    if (OnQueryText) OnQueryText(expression);
    const TCounts counts = RequestCounts(*m_layer, expression, m_input.chapterKey);
    if (OnCounts) OnCounts(counts.counts, counts.raw);
}

} // namespace norix
