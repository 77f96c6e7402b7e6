/*
 * Runs queued tasks on worker threads that submit() starts only as needed, up to m_max, all
 * sharing one mutex-guarded queue and an idle count. Each worker loops in work(), taking tasks in
 * submit order. shutdown() sets the stop flag, empties the queue and joins the threads, which then
 * find nothing left and return.
 */
#include "base/TaskPool.h"

#include <algorithm>

namespace norix {

TTaskPool::TTaskPool(size_t maxThreads) : m_max(std::max<size_t>(1, maxThreads)) {}

TTaskPool::~TTaskPool() {
    shutdown();
}

bool TTaskPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        m_queue.push_back(std::move(task));
        // A new thread only when the idle ones cannot take everything queued.
        if (m_idle < m_queue.size() && m_threads.size() < m_max) m_threads.emplace_back([this] { work(); });
    }
    m_wake.notify_one();
    return true;
}

void TTaskPool::shutdown() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    // Dropped outside the lock: a task's captures may submit or wait themselves when they go.
    dropped.clear();
    for (std::thread& t : threads)
        t.join();
}

bool TTaskPool::accepting() const {
    std::lock_guard lock(m_mutex);
    return !m_stopping;
}

size_t TTaskPool::threadCount() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void TTaskPool::work() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            // m_idle brackets the wait, so that submit() can tell how many threads are free to
            // take new tasks.
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            --m_idle;
            // This is reached only when stopping, because shutdown() has emptied the queue; a
            // worker finishes its current task before it gets here.
            if (m_queue.empty()) return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

} // namespace norix
