#pragma once
// Hands work from worker threads to the main thread. The windows implement the
// poster with a queued Qt invocation; norix-cli and tests use TQueueLoop.
//
// Workers never hold the poster itself: they hold its gate, which the poster
// closes before it goes. A worker that finishes after that posts into nothing.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace norix {

class TPoster;

/// A worker's way into a poster that may go away first. Shared by the poster and
/// every worker that posts through it.
class TPostGate {
public:
    explicit TPostGate(TPoster& target) : m_target(&target) {}
    /// Queues `fn` on the poster's thread; drops it and returns false once the gate is closed.
    bool post(std::function<void()> fn);
    /// Refuses every later post and waits for one under way; the poster calls it before it goes.
    void close();
    bool open() const;

private:
    mutable std::mutex m_mutex;
    TPoster* m_target;
};

class TPoster {
public:
    TPoster() : m_gate(std::make_shared<TPostGate>(*this)) {}
    virtual ~TPoster() { m_gate->close(); }
    TPoster(const TPoster&) = delete;
    TPoster& operator=(const TPoster&) = delete;

    /// Queues `fn` to run on the main thread; safe to call from any thread while the poster lives.
    virtual void post(std::function<void()> fn) = 0;
    /// What a worker keeps to post later: closed, and so harmless, once this poster has gone.
    std::shared_ptr<TPostGate> gate() const { return m_gate; }

protected:
    /// Concrete posters call this first in their destructor, before their own members go.
    void closeGate() { m_gate->close(); }

private:
    std::shared_ptr<TPostGate> m_gate;
};

/// A plain queue drained by the thread that owns it.
class TQueueLoop : public TPoster {
public:
    TQueueLoop() = default;
    ~TQueueLoop() override { closeGate(); }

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
