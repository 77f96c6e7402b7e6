#include "base/TaskGroup.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/TaskPool.h"

namespace norix {

// Shared with the tasks in flight, which may finish after the group is gone.
struct TTaskGroup::TState : std::enable_shared_from_this<TState> {
    explicit TState(TTaskPool& p, size_t l) : pool(p), limit(std::max<size_t>(1, l)) {}

    // Lives in the pool's copy of a task: its end, run or dropped unrun by a pool
    // that shuts down, frees the task's place for the next one.
    class TPlace {
    public:
        explicit TPlace(std::shared_ptr<TState> state) : m_state(std::move(state)) {}
        ~TPlace() { m_state->release(); }
        TPlace(const TPlace&) = delete;
        TPlace& operator=(const TPlace&) = delete;

    private:
        std::shared_ptr<TState> m_state;
    };

    void hand(std::function<void()> task) {
        auto place = std::make_shared<TPlace>(shared_from_this());
        // A refused task destroys its place at once, which releases it again.
        pool.submit([task = std::move(task), place = std::move(place)] { task(); });
    }

    void release() {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex);
            // A pool that is shutting down takes nothing more: the rest is dropped.
            if (!pool.accepting()) queued.clear();
            if (!queued.empty() && running <= limit) {
                next = std::move(queued.front());
                queued.pop_front();
            } else {
                --running;
            }
        }
        if (next)
            hand(std::move(next));
        else
            idle.notify_all();
    }

    TTaskPool& pool;
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> queued;
    size_t limit;
    size_t running = 0;
};

TTaskGroup::TTaskGroup(TTaskPool& pool, size_t limit) : m_state(std::make_shared<TState>(pool, limit)) {}

TTaskGroup::~TTaskGroup() {
    cancel();
    wait();
}

void TTaskGroup::setLimit(size_t limit) {
    std::lock_guard lock(m_state->mutex);
    m_state->limit = std::max<size_t>(1, limit);
}

void TTaskGroup::add(std::function<void()> task) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->running >= m_state->limit) {
            m_state->queued.push_back(std::move(task));
            return;
        }
        ++m_state->running;
    }
    m_state->hand(std::move(task));
}

void TTaskGroup::cancel() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(m_state->mutex);
    dropped.swap(m_state->queued);
}

void TTaskGroup::wait() {
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->running == 0; });
}

size_t TTaskGroup::running() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

} // namespace norix
