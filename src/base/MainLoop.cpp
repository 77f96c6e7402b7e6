/*
 * Implements the gate that workers post through and a queue-based poster drained by its owning
 * thread. TPostGate forwards each post to its poster under its own mutex until close() clears the
 * target. TQueueLoop::post appends to a deque and wakes one waiter. The run methods take one
 * function at a time and run it after the queue lock is released.
 */
#include "base/MainLoop.h"

#include <chrono>

namespace norix {

bool TPostGate::post(std::function<void()> fn) {
    // Held while posting, so that close() returns only once no post is under way.
    std::lock_guard lock(m_mutex);
    if (!m_target) return false;
    m_target->post(std::move(fn));
    return true;
}

void TPostGate::close() {
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

bool TPostGate::open() const {
    std::lock_guard lock(m_mutex);
    return m_target != nullptr;
}

void TQueueLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    m_cv.notify_one();
}

// A negative timeout waits without limit, zero only looks, and a positive timeout waits that long.
// The predicate guards against spurious wake-ups. The lock is released on return, so the function
// taken may post again without deadlock.
std::function<void()> TQueueLoop::take(long timeoutMs, bool& gotOne) {
    std::unique_lock lock(m_mutex);
    if (timeoutMs < 0)
        m_cv.wait(lock, [&] { return !m_queue.empty(); });
    else
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_queue.empty(); });
    gotOne = !m_queue.empty();
    if (!gotOne) return {};
    auto fn = std::move(m_queue.front());
    m_queue.pop_front();
    return fn;
}

void TQueueLoop::runUntil(const std::function<bool()>& done) {
    // done is checked before every take, so a done that is already true runs nothing.
    while (!done()) {
        bool got = false;
        auto fn = take(-1, got);
        if (got && fn) fn();
    }
}

bool TQueueLoop::runUntilFor(const std::function<bool()>& done, long timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // The time left is recomputed on each pass, so the waits together stay within one
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        bool got = false;
        auto fn = take(left.count(), got);
        if (got && fn) fn();
    }
    return true;
}

int TQueueLoop::drain() {
    int count = 0;
    while (true) {
        bool got = false;
        auto fn = take(0, got);
        if (!got) return count;
        if (fn) fn();
        ++count;
    }
}

} // namespace norix
