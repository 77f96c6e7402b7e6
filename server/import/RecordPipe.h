#pragma once
// Carries mapped import records from the thread that reads a file to the thread that stores them, in
// batches, holding at most a few batches so that a fast reader cannot fill memory.

#include "RecordMapper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace norix::server {

/// Thrown to the reading thread by `push` once the storing side has given up.
class TPipeCancelled : public std::runtime_error {
public:
    TPipeCancelled() : std::runtime_error("the import was cancelled") {}
};

class TRecordPipe {
public:
    static constexpr size_t kBatchRecords = 256;
    static constexpr size_t kMaxBatches = 8;

    /// Reading side: adds a record, waiting while the pipe is full; throws TPipeCancelled.
    void push(TMappedRecord&& record);
    /// Reading side: no more records (sends the last partial batch).
    void close();

    /// Storing side: the next batch in place of the one it held, waiting for one; false when the
    /// pipe is closed and empty.
    bool pop(std::vector<TMappedRecord>& batch);
    /// Storing side: stops the reading side at its next push.
    void cancel();

private:
    void send(bool last);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<TMappedRecord>> m_batches;
    std::deque<std::vector<TMappedRecord>> m_spent; ///< popped batches, freed by the reading side
    bool m_closed = false;
    bool m_cancelled = false;
    std::vector<TMappedRecord> m_filling; ///< touched by the reading side only
};

} // namespace norix::server
