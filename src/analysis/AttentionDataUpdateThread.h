#pragma once
// The follows refresher: one detached worker that asks for the user's follow list
// and then for their news counts, and hands each answer to the main thread as it
// arrives. Answers for an inbox whose owner has gone are dropped.

#include <memory>
#include <string>

#include "service/RequestLayer.h"

namespace norix {

class TAttentionInbox;

class AttentionDataUpdateThread {
public:
    /// Starts a detached worker that refreshes once for user `userId` and ends.
    static void Start(std::shared_ptr<const TRequestLayer> layer, std::string userId,
                      std::weak_ptr<TAttentionInbox> inbox);

    AttentionDataUpdateThread(std::shared_ptr<const TRequestLayer> layer, std::string userId,
                              std::weak_ptr<TAttentionInbox> inbox);
    /// The refresh body: the list request, then the news counts. Start() runs it on
    /// its own thread; norix-cli and tests may call it directly.
    void run();

private:
    void deliver(bool list, TRequestResult result) const;

    std::shared_ptr<const TRequestLayer> m_layer;
    std::string m_userId;
    std::weak_ptr<TAttentionInbox> m_inbox;
};

/// The list request: "type=attkbi" and the user id, without time limit, proxy or repeat.
TRequestResult RequestFollowList(const TRequestLayer& layer, const std::string& userId);

} // namespace norix
