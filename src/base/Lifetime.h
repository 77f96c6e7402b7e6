#pragma once
// An owner's token for the results of its background tasks. The owner keeps it on
// the main thread; deliveries made from it drop their results once the owner has
// gone, or once it renewed the token because what it asked for is stale.

#include <memory>

#include "base/Delivery.h"
#include "base/MainLoop.h"

namespace norix {

class TLifetime {
public:
    TLifetime() = default;
    TLifetime(const TLifetime&) = delete;
    TLifetime& operator=(const TLifetime&) = delete;

    /// A way for tasks to post results through `poster` to this owner, as it is now.
    TDelivery delivery(TPoster& poster) const { return TDelivery(poster.gate(), m_token); }
    /// Makes every delivery handed out so far drop its results. Main thread only.
    void renew() { m_token = std::make_shared<char>(); }

private:
    std::shared_ptr<char> m_token = std::make_shared<char>();
};

} // namespace norix
