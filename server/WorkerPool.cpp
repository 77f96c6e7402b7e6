/*
 * Threads started by the constructor each loop in run, taking jobs in arrival order from a deque
 * guarded by m_mutex. post queues at most m_maxWaiting jobs and wakes one thread. The destructor
 * sets m_stopping and joins the threads once the queue is drained.
 */
#include "WorkerPool.h"

namespace norix::server {

TWorkerPool::TWorkerPool(unsigned threads, size_t maxWaiting) : m_maxWaiting(maxWaiting) {
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

TWorkerPool::~TWorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

bool TWorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_jobs.size() >= m_maxWaiting) return false;
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
    return true;
}

void TWorkerPool::run() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return; // stopping, and nothing left to run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs outside the lock, so other workers and post are not held up while it runs.
        job();
    }
}

} // namespace norix::server
