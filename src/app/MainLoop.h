#pragma once
// Hands work from worker threads to the main thread. The windows implement the
// poster with a queued Qt invocation; norix-cli and tests use TQueueLoop.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace norix {

class TPoster {
public:
    virtual ~TPoster() = default;
    /// Queues `fn` to run on the main thread; safe to call from any thread.
    virtual void post(std::function<void()> fn) = 0;
};

/// A plain queue drained by the thread that owns it.
class TQueueLoop : public TPoster {
public:
    void post(std::function<void()> fn) override;
    /// Runs queued functions until `done` returns true (checked after each one).
    void runUntil(const std::function<bool()>& done);
    /// Runs what is queued now, without waiting; returns how many ran.
    int drain();
    /// Runs queued functions until `done` or until `timeoutMs` passes; false on time-out.
    bool runUntilFor(const std::function<bool()>& done, long timeoutMs);

private:
    std::function<void()> take(long timeoutMs, bool& gotOne);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
};

} // namespace norix
