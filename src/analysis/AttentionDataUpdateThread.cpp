/*
 * Refreshes a user's follows on a task pool. The task's lambda holds the shared worker until run()
 * returns, and run() makes two blocking requests in turn. Each answer goes to its handler as soon
 * as it is back.
 */
#include "analysis/AttentionDataUpdateThread.h"

#include "base/TaskPool.h"

namespace norix {

void AttentionDataUpdateThread::Start(TTaskPool& pool, std::shared_ptr<const TRequestLayer> layer,
                                      std::string userId, Handler onList, Handler onCounts) {
    auto worker = std::make_shared<AttentionDataUpdateThread>(std::move(layer), std::move(userId),
                                                              std::move(onList), std::move(onCounts));
    pool.submit([worker] { worker->run(); });
}

AttentionDataUpdateThread::AttentionDataUpdateThread(std::shared_ptr<const TRequestLayer> layer,
                                                     std::string userId, Handler onList, Handler onCounts)
    : m_layer(std::move(layer)), m_userId(std::move(userId)), m_onList(std::move(onList)),
      m_onCounts(std::move(onCounts)) {}

// The counts request is sent even when the list request failed. Either handler may be empty and is
// then skipped.
void AttentionDataUpdateThread::run() {
    TRequestResult list = RequestFollowList(*m_layer, m_userId);
    if (m_onList) m_onList(std::move(list));
    // The counts come from the data interface call "AttentionDataUpdate" with only the user id as
    // argument.
    TRequestResult counts = m_layer->dataInterfaceCall("AttentionDataUpdate", {{"userId", m_userId}});
    if (m_onCounts) m_onCounts(std::move(counts));
}

TRequestResult RequestFollowList(const TRequestLayer& layer, const std::string& userId) {
    return layer.simplePost({"AttentionFactory.ashx", std::nullopt, false, false},
                            {{"type", "attkbi"}, {"uid", userId}});
}

} // namespace norix
