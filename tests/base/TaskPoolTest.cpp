// The task pool, its ordered groups and the deliveries that hand results to an
// owner on the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Lifetime.h"
#include "base/MainLoop.h"
#include "base/TaskGroup.h"
#include "base/TaskPool.h"

namespace norix::test {

namespace {

using namespace std::chrono_literals;

/// Counts how many tasks are inside at once and the most there ever were.
struct TGauge {
    std::atomic<int> now = 0;
    std::atomic<int> peak = 0;
    void enter() {
        const int n = ++now;
        for (int p = peak; n > p && !peak.compare_exchange_weak(p, n);)
            ;
    }
    void leave() { --now; }
};

/// Holds tasks until released, so that a test decides when they end.
struct TGate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

} // namespace

TEST(TaskPoolTest, StartsNoMoreThreadsThanItsBound) {
    TTaskPool pool(3);
    TGauge gauge;
    std::atomic<int> done = 0;
    for (int i = 0; i < 12; ++i)
        pool.submit([&] {
            gauge.enter();
            std::this_thread::sleep_for(10ms);
            gauge.leave();
            ++done;
        });
    pool.shutdown();
    EXPECT_LE(pool.threadCount(), 3u);
    EXPECT_LE(gauge.peak, 3);
    // Shutdown drops what had not started; whatever ran, ran whole.
    EXPECT_EQ(gauge.now, 0);
    EXPECT_LE(done, 12);
}

TEST(TaskPoolTest, ShutdownWaitsForRunningTasksAndRefusesLaterOnes) {
    TTaskPool pool(2);
    TGate gate;
    std::atomic<bool> started = false, finished = false, dropped = false;
    pool.submit([&] {
        started = true;
        gate.opened.wait();
        finished = true;
    });
    while (!started)
        std::this_thread::yield();
    std::thread release([&] {
        std::this_thread::sleep_for(50ms);
        gate.open.set_value();
    });
    pool.shutdown();
    EXPECT_TRUE(finished) << "shutdown returned before the running task ended";
    release.join();
    EXPECT_FALSE(pool.accepting());
    EXPECT_FALSE(pool.submit([&] { dropped = true; }));
    EXPECT_FALSE(dropped);
}

TEST(TaskGroupTest, RunsInOrderAtMostTheLimitAtOnce) {
    TTaskPool pool(16);
    TTaskGroup group(pool, 4);
    TGauge gauge;
    std::mutex mutex;
    std::vector<int> started;
    for (int i = 0; i < 40; ++i)
        group.add([&, i] {
            {
                std::lock_guard lock(mutex);
                started.push_back(i);
            }
            gauge.enter();
            std::this_thread::sleep_for(5ms);
            gauge.leave();
        });
    group.wait();
    EXPECT_EQ(gauge.peak, 4) << "the group neither kept its limit nor used it";
    ASSERT_EQ(started.size(), 40u);
    // Started in the order added: a task waits only for those before it.
    for (size_t i = 0; i + 4 < started.size(); ++i)
        EXPECT_LT(started[i], static_cast<int>(i) + 4);
    EXPECT_EQ(group.running(), 0u);
}

TEST(TaskGroupTest, CancelDropsWhatHasNotStartedAndWaitCoversWhatHas) {
    TTaskPool pool(8);
    TTaskGroup group(pool, 2);
    TGate gate;
    std::atomic<int> ran = 0;
    for (int i = 0; i < 10; ++i)
        group.add([&] {
            gate.opened.wait();
            ++ran;
        });
    EXPECT_EQ(group.running(), 2u);
    group.cancel();
    gate.open.set_value();
    group.wait();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(group.running(), 0u);
}

TEST(TaskGroupTest, APoolShuttingDownReleasesTheGroupsPlaces) {
    TTaskPool pool(1);
    TTaskGroup group(pool, 3);
    TGate gate;
    std::atomic<int> started = 0, ran = 0;
    // The first blocks the pool's one thread, so the next two wait in the pool's queue.
    for (int i = 0; i < 6; ++i)
        group.add([&] {
            ++started;
            gate.opened.wait();
            ++ran;
        });
    while (started == 0)
        std::this_thread::yield();
    std::thread release([&] {
        std::this_thread::sleep_for(30ms);
        gate.open.set_value();
    });
    pool.shutdown();
    release.join();
    group.wait(); // would hang if a dropped task kept its place
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(group.running(), 0u);
}

TEST(DeliveryTest, ResultsReachOnlyAnOwnerThatIsStillThere) {
    TQueueLoop loop;
    int delivered = 0;
    auto owner = std::make_unique<TLifetime>();
    const TDelivery current = owner->delivery(loop);
    current([&] { ++delivered; });
    EXPECT_EQ(loop.drain(), 1);
    EXPECT_EQ(delivered, 1);

    // Renewed: what was asked for before is stale, what is asked now is not.
    current([&] { ++delivered; });
    owner->renew();
    const TDelivery renewed = owner->delivery(loop);
    renewed([&] { delivered += 10; });
    EXPECT_EQ(loop.drain(), 2);
    EXPECT_EQ(delivered, 11);

    // Gone while its result waits in the queue.
    renewed([&] { ++delivered; });
    owner.reset();
    EXPECT_EQ(loop.drain(), 1);
    EXPECT_EQ(delivered, 11);
}

TEST(DeliveryTest, TasksFinishingAfterTheLoopHasGonePostIntoNothing) {
    TTaskPool pool(4);
    TGate gate;
    std::atomic<int> started = 0, posted = 0;
    {
        TQueueLoop loop;
        TLifetime owner;
        for (int i = 0; i < 4; ++i)
            pool.submit([&, toOwner = owner.delivery(loop)] {
                ++started;
                gate.opened.wait();
                toOwner([] {});
                ++posted;
            });
        while (started < 4)
            std::this_thread::yield();
    }
    gate.open.set_value();
    pool.shutdown();
    EXPECT_EQ(posted, 4);
}

} // namespace norix::test
