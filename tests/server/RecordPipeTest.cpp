// The pipe between the thread that reads an export and the one that stores its records.

#include <gtest/gtest.h>

#include "RecordPipe.h"

#include <thread>

namespace norix::server {

TEST(RecordPipe, DeliversEveryRecordInOrderAcrossBatches) {
    // Not a multiple of a batch: the last, partial batch must arrive too.
    const int total = static_cast<int>(TRecordPipe::kBatchRecords * TRecordPipe::kMaxBatches * 3 + 7);
    TRecordPipe pipe;
    std::thread reader([&] {
        for (int i = 1; i <= total; ++i) {
            TMappedRecord r;
            r.source.line = i;
            pipe.push(std::move(r));
        }
        pipe.close();
    });
    int expected = 1;
    for (std::vector<TMappedRecord> batch; pipe.pop(batch);)
        for (const auto& r : batch)
            ASSERT_EQ(r.source.line, expected++);
    reader.join();
    EXPECT_EQ(expected, total + 1);
}

TEST(RecordPipe, CancellingStopsAReaderThatWaitsForRoom) {
    TRecordPipe pipe;
    size_t pushed = 0;
    bool cancelled = false;
    std::thread reader([&] {
        try {
            for (;; ++pushed)
                pipe.push(TMappedRecord());
        } catch (const TPipeCancelled&) {
            cancelled = true;
        }
        pipe.close();
    });
    std::vector<TMappedRecord> batch;
    ASSERT_TRUE(pipe.pop(batch)); // the reader runs; it then fills the pipe and waits
    pipe.cancel();
    reader.join();
    EXPECT_TRUE(cancelled);
    // It never holds more than its bound, plus the batch taken and the one being filled.
    EXPECT_LE(pushed, TRecordPipe::kBatchRecords * (TRecordPipe::kMaxBatches + 2));
}

} // namespace norix::server
