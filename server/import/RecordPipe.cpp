#include "RecordPipe.h"

namespace norix::server {

void TRecordPipe::push(TMappedRecord&& record) {
    m_filling.push_back(std::move(record));
    if (m_filling.size() >= kBatchRecords) send(false);
}

void TRecordPipe::close() {
    send(true);
}

void TRecordPipe::send(bool last) {
    // Batches the storing side is done with are freed here, on the reading thread: freeing a
    // batch's strings costs the storing side about a tenth of its time.
    std::deque<std::vector<TMappedRecord>> spent;
    std::unique_lock lock(m_mutex);
    spent.swap(m_spent);
    m_changed.wait(lock, [&] { return m_cancelled || m_batches.size() < kMaxBatches; });
    if (m_cancelled) {
        if (last) return;
        throw TPipeCancelled();
    }
    if (!m_filling.empty()) m_batches.push_back(std::move(m_filling));
    m_filling.clear();
    m_closed = last;
    m_changed.notify_all();
}

bool TRecordPipe::pop(std::vector<TMappedRecord>& batch) {
    std::unique_lock lock(m_mutex);
    if (!batch.empty()) m_spent.push_back(std::move(batch));
    batch.clear();
    m_changed.wait(lock, [&] { return m_closed || !m_batches.empty(); });
    if (m_batches.empty()) return false;
    batch = std::move(m_batches.front());
    m_batches.pop_front();
    m_changed.notify_all();
    return true;
}

void TRecordPipe::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
}

} // namespace norix::server
