#include "util/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Jobs that hold until the test opens the gate, counting how many run at once.
class GatedJobs {
public:
    std::function<void()> job() {
        // Notifies under the lock: once the test sees the job finished it may drop this object.
        return [this] {
            std::unique_lock lock(mutex_);
            ++started_;
            ++running_;
            peak_ = std::max(peak_, running_);
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            --running_;
            ++finished_;
            changed_.notify_all();
        };
    }

    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Waits (at most 3 s) until the predicate over (started, finished) holds.
    template <typename Pred> bool wait_for(Pred pred) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 3s, [&] { return pred(started_, finished_); });
    }

    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
    int finished_ = 0;
    int running_ = 0;
    int peak_ = 0;
};

TEST(WorkerPool, RunsEveryJobWithNoMoreThanItsLimitAtOnce) {
    struct Case {
        int limit;
        int jobs;
    };
    for (const Case c : {Case{10, 25}, Case{3, 4}, Case{1, 5}, Case{10, 10}}) {
        SCOPED_TRACE(testing::Message() << c.limit << " workers, " << c.jobs << " jobs");
        GatedJobs gated;
        WorkerPool pool(c.limit);
        for (int i = 0; i < c.jobs; ++i)
            pool.submit(gated.job());
        const int first_wave = std::min(c.limit, c.jobs);
        ASSERT_TRUE(gated.wait_for([&](int started, int) { return started == first_wave; }));
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(gated.started(), first_wave);
        gated.open();
        ASSERT_TRUE(gated.wait_for([&](int, int finished) { return finished == c.jobs; }));
        EXPECT_EQ(gated.peak(), first_wave);
    }
}

TEST(WorkerPool, DroppingThePoolDiscardsQueuedJobsWithoutWaiting) {
    GatedJobs gated;
    {
        WorkerPool pool(2);
        for (int i = 0; i < 6; ++i)
            pool.submit(gated.job());
        ASSERT_TRUE(gated.wait_for([](int started, int) { return started == 2; }));
    }
    gated.open();
    ASSERT_TRUE(gated.wait_for([](int, int finished) { return finished == 2; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(gated.started(), 2);
}

TEST(WorkerPool, AFailingJobDoesNotStopTheOnesBehindIt) {
    std::atomic<int> done{0};
    WorkerPool pool(1);
    pool.submit([] { throw std::runtime_error("echo failed"); });
    for (int i = 0; i < 3; ++i)
        pool.submit([&done] { ++done; });
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (done < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(done.load(), 3);
}

TEST(WorkerPool, WorkArrivingAfterTheWorkersWentIdleStillRuns) {
    std::atomic<int> done{0};
    WorkerPool pool(2);
    for (int round = 1; round <= 3; ++round) {
        pool.submit([&done] { ++done; });
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (done < round && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(done.load(), round);
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace
