/*
 * Carries answers from pool threads to the main thread: deliver() posts each result through the
 * kept post gate, and the queued task looks up the inbox through a weak pointer.
 */
#include "analysis/AttentionInbox.h"

#include "app/MainLoop.h"

namespace norix {

TAttentionInbox::TAttentionInbox(TPoster& poster, Handler onList, Handler onCounts)
    : m_poster(poster.gate()), m_onList(std::move(onList)), m_onCounts(std::move(onCounts)) {}

void TAttentionInbox::close() {
    std::lock_guard lock(m_mutex);
    m_poster = nullptr;
    m_onList = nullptr;
    m_onCounts = nullptr;
}

// The lock is held while posting, so close() cannot null the gate between the check and the post.
// The task holds only a weak pointer, so a queued delivery does not keep the inbox alive, and an
// inbox already destroyed drops the result.
void TAttentionInbox::deliver(bool list, TRequestResult result, const std::weak_ptr<TAttentionInbox>& self) {
    std::lock_guard lock(m_mutex);
    if (!m_poster) return;
    m_poster->post([self, list, result = std::move(result)] {
        const auto inbox = self.lock();
        if (!inbox) return;
        // Handlers are cleared only on the main thread, where this runs too.
        const Handler& handler = list ? inbox->m_onList : inbox->m_onCounts;
        if (handler) handler(result);
    });
}

} // namespace norix
