#pragma once
// A run of related tasks on the pool, started in the order they were added and
// at most a set number at a time: a report's chapter fetches never open more
// connections than that, however long the catalogue. The owner can drop what
// has not started and wait for what has.

#include <cstddef>
#include <functional>
#include <memory>

namespace norix {

class TTaskPool;

class TTaskGroup {
public:
    /// Borrows `pool`, which must outlive the group; `limit` below 1 counts as 1.
    TTaskGroup(TTaskPool& pool, size_t limit);
    /// Cancels and waits.
    ~TTaskGroup();
    TTaskGroup(const TTaskGroup&) = delete;
    TTaskGroup& operator=(const TTaskGroup&) = delete;

    /// Tasks added later run at most `limit` at a time (1 at least).
    void setLimit(size_t limit);
    /// Queues `task` behind those added before; it starts once fewer than the limit run.
    void add(std::function<void()> task);
    /// Drops the tasks that have not started; the running ones go on to their end.
    void cancel();
    /// Blocks until no task of the group is running or queued on the pool.
    void wait();
    /// Tasks handed to the pool and not yet finished.
    size_t running() const;

private:
    struct TState;
    std::shared_ptr<TState> m_state;
};

} // namespace norix
