#pragma once
// How a background task hands its results to its owner on the main thread: a
// result is posted through the main loop's gate and runs there only while the
// owner is still alive, so it never reaches freed memory.

#include <functional>
#include <memory>
#include <utility>

#include "base/MainLoop.h"

namespace norix {

class TDelivery {
public:
    TDelivery(std::shared_ptr<TPostGate> gate, std::weak_ptr<void> owner)
        : m_gate(std::move(gate)), m_owner(std::move(owner)) {}

    /// Queues `fn` on the main thread, where it runs only if the owner's token still
    /// lives then. Any thread may call it; once the owner or the loop has gone it does nothing.
    void operator()(std::function<void()> fn) const {
        if (m_owner.expired()) return;
        m_gate->post([owner = m_owner, fn = std::move(fn)] {
            if (!owner.expired()) fn();
        });
    }

private:
    std::shared_ptr<TPostGate> m_gate;
    std::weak_ptr<void> m_owner;
};

} // namespace norix
