#pragma once
// A fixed set of threads that run queued jobs in order, with a bound on the jobs waiting:
// the HTTP threads only move bytes and hand each request to a pool, so that no request waits
// behind an unrelated slow one on the same connection thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norix::server {

class TWorkerPool {
public:
    /// Starts `threads` threads; at most `maxWaiting` jobs wait for one.
    TWorkerPool(unsigned threads, size_t maxWaiting);
    /// Runs the jobs already queued, then joins the threads.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    /// Queues a job; false (and the job is not run) when `maxWaiting` jobs wait already.
    bool post(std::function<void()> job);

private:
    void run();

    size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace norix::server
