#pragma once
// Where a follows refresh delivers its answers: the main thread's poster and the
// handlers of the list that asked, until that list goes.

#include <functional>
#include <memory>
#include <mutex>

#include "service/RequestLayer.h"

namespace norix {

class TPoster;
class TPostGate;

/// Where a refresh delivers. The owner sets it up on the main thread and calls
/// close() before it goes; handlers run on the main thread only.
class TAttentionInbox {
public:
    using Handler = std::function<void(const TRequestResult&)>;

    /// Keeps `poster`'s gate: a delivery after the poster has gone is dropped.
    TAttentionInbox(TPoster& poster, Handler onList, Handler onCounts);
    /// Stops every later delivery; call on the main thread.
    void close();

    /// Queues `handler` with `result` on the main thread, unless closed.
    void deliver(bool list, TRequestResult result, const std::weak_ptr<TAttentionInbox>& self);

private:
    std::mutex m_mutex;                  // guards m_poster against close() while a worker posts
    std::shared_ptr<TPostGate> m_poster; // null once closed
    Handler m_onList;
    Handler m_onCounts;
};

} // namespace norix
