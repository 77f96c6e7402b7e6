#pragma once
// The search index of a store that imports may change while it is served: a watcher notices a
// committed import (the store's generation) and builds a new index beside the old one from the
// old one and what the import changed (or loads the store whole), then switches over. Requests never wait for
// the load; each sees one index from start to end, and a switched-out index (with its query cache) stays
// alive until no request can still use it.

#include "SearchIndex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace norix::server {

class TLiveIndex {
public:
    /// Loads the index of the store `path` and watches it every `interval` (a look is one
    /// indexed row; an import's records are served this soon after it ends, plus the update).
    explicit TLiveIndex(const std::string& path,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~TLiveIndex();
    TLiveIndex(const TLiveIndex&) = delete;
    TLiveIndex& operator=(const TLiveIndex&) = delete;

    /// The index this thread pinned, else the current one.
    const TSearchIndex* operator->() const { return &**this; }
    const TSearchIndex& operator*() const;

    /// Keeps the current index for the calling thread while it lives, so that one request
    /// reads one index throughout.
    class TPin {
    public:
        explicit TPin(const TLiveIndex& live);
        ~TPin();
        TPin(const TPin&) = delete;
        TPin& operator=(const TPin&) = delete;

    private:
        std::shared_ptr<const TSearchIndex> m_index;
        const TSearchIndex* m_previous;
    };

    /// How many times a new index was switched in (for tests and the log).
    long long reloads() const { return m_reloads.load(); }

private:
    void watch(std::stop_token stop);
    /// The index that follows `serving`.
    std::shared_ptr<const TSearchIndex> next(const TSearchIndex& serving) const;

    std::string m_path;
    std::chrono::milliseconds m_interval;
    /// The serving index. A mutex rather than std::atomic<shared_ptr>: libstdc++ 12 guards that
    /// with a lock bit ThreadSanitizer cannot see, and the lock is held only to copy a pointer.
    std::shared_ptr<const TSearchIndex> current() const;
    mutable std::mutex m_currentMutex;
    std::shared_ptr<const TSearchIndex> m_current;
    std::atomic<long long> m_reloads{0};
    /// Indexes switched out lately, for callers that hold a plain reference without a pin.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::shared_ptr<const TSearchIndex>>>
        m_retired;
    std::mutex m_wakeMutex;
    std::condition_variable_any m_wake;
    std::jthread m_watcher;
};

} // namespace norix::server
