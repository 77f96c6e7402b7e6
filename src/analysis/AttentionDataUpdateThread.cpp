#include "analysis/AttentionDataUpdateThread.h"

#include <thread>

#include "analysis/AttentionInbox.h"

namespace norix {

void AttentionDataUpdateThread::Start(std::shared_ptr<const TRequestLayer> layer, std::string userId,
                                      std::weak_ptr<TAttentionInbox> inbox) {
    auto worker =
        std::make_shared<AttentionDataUpdateThread>(std::move(layer), std::move(userId), std::move(inbox));
    std::thread([worker] { worker->run(); }).detach();
}

AttentionDataUpdateThread::AttentionDataUpdateThread(std::shared_ptr<const TRequestLayer> layer,
                                                     std::string userId, std::weak_ptr<TAttentionInbox> inbox)
    : m_layer(std::move(layer)), m_userId(std::move(userId)), m_inbox(std::move(inbox)) {}

void AttentionDataUpdateThread::run() {
    deliver(true, RequestFollowList(*m_layer, m_userId));
    deliver(false, m_layer->dataInterfaceCall("AttentionDataUpdate", {{"userId", m_userId}}));
}

void AttentionDataUpdateThread::deliver(bool list, TRequestResult result) const {
    if (const auto inbox = m_inbox.lock()) inbox->deliver(list, std::move(result), m_inbox);
}

TRequestResult RequestFollowList(const TRequestLayer& layer, const std::string& userId) {
    return layer.simplePost({"AttentionFactory.ashx", std::nullopt, false, false},
                            {{"type", "attkbi"}, {"uid", userId}});
}

} // namespace norix
