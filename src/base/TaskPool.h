#pragma once
// The one pool of worker threads that all background work of a program runs on.
// Threads start as work arrives, up to a fixed bound, and stay until shutdown,
// which drops what has not started and joins what has: nothing is left running
// when the program ends.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norix {

class TTaskPool {
public:
    /// At most 64 threads: the service serves 64 connections per address.
    static constexpr size_t kDefaultThreads = 64;

    explicit TTaskPool(size_t maxThreads = kDefaultThreads);
    /// Shuts down (see shutdown()).
    ~TTaskPool();
    TTaskPool(const TTaskPool&) = delete;
    TTaskPool& operator=(const TTaskPool&) = delete;

    /// Queues `task` to run on a pool thread; any thread may call it. Once the pool
    /// is shut down the task is refused (destroyed unrun) and false is returned.
    bool submit(std::function<void()> task);
    /// Destroys the queued tasks unrun, waits for the running ones and refuses later
    /// submits. Call it from outside the pool; a second call does nothing.
    void shutdown();

    /// False once shutdown() has begun.
    bool accepting() const;
    size_t maxThreads() const { return m_max; }
    /// Threads started so far.
    size_t threadCount() const;

private:
    void work();

    const size_t m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace norix
