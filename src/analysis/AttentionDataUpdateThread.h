#pragma once
// The follows refresher: one task that asks for the user's follow list and then
// for their news counts, and hands each answer on as it arrives.

#include <functional>
#include <memory>
#include <string>

#include "service/RequestLayer.h"

namespace norix {

class TTaskPool;

class AttentionDataUpdateThread {
public:
    /// Called on the pool thread with one answer.
    using Handler = std::function<void(TRequestResult)>;

    /// Queues a task on `pool` that refreshes once for user `userId` and ends.
    static void Start(TTaskPool& pool, std::shared_ptr<const TRequestLayer> layer, std::string userId,
                      Handler onList, Handler onCounts);

    AttentionDataUpdateThread(std::shared_ptr<const TRequestLayer> layer, std::string userId, Handler onList,
                              Handler onCounts);
    /// The refresh body: the list request, then the news counts. Start() runs it on
    /// the pool; tests may call it directly.
    void run();

private:
    std::shared_ptr<const TRequestLayer> m_layer;
    std::string m_userId;
    Handler m_onList;
    Handler m_onCounts;
};

/// The list request: "type=attkbi" and the user id, without time limit, proxy or repeat.
TRequestResult RequestFollowList(const TRequestLayer& layer, const std::string& userId);

} // namespace norix
