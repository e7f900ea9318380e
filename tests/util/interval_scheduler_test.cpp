#include "util/IntervalScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Start times of every run of a job, safe to read while the scheduler runs.
class RunLog {
public:
    void record() {
        std::lock_guard lock(mutex_);
        starts_.push_back(Clock::now());
    }
    std::vector<Clock::time_point> starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return starts_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> starts_;
};

// Polls until the predicate holds; the limit only keeps a broken scheduler from hanging the test.
template <typename Predicate> bool wait_for(Predicate predicate, std::chrono::milliseconds limit = 3s) {
    const auto deadline = Clock::now() + limit;
    while (!predicate()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

TEST(IntervalScheduler, FirstRunComesOneIntervalAfterStartOnAnotherThread) {
    IntervalScheduler scheduler;
    RunLog log;
    std::atomic<std::thread::id> runner{};
    scheduler.add_job("job", 150ms, [&] {
        runner = std::this_thread::get_id();
        log.record();
    });
    std::this_thread::sleep_for(100ms); // time before start does not count
    const auto started = Clock::now();
    scheduler.start();
    ASSERT_TRUE(wait_for([&] { return log.count() >= 1; }));
    const auto delay = log.starts().front() - started;
    EXPECT_GE(delay, 150ms);
    EXPECT_LT(delay, 150ms + 1s);
    EXPECT_NE(runner.load(), std::this_thread::get_id());
    scheduler.shutdown();
}

TEST(IntervalScheduler, SlowRunIsNeverOverlappedAndMissedRunsAreSkippedNotMadeUp) {
    IntervalScheduler scheduler;
    RunLog log;
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    std::atomic<bool> first{true};
    scheduler.add_job("job", 60ms, [&] {
        log.record();
        most_inside = std::max(most_inside.load(), ++inside);
        // The first run outlasts several intervals; a catching-up scheduler would then fire the
        // missed runs back to back.
        std::this_thread::sleep_for(first.exchange(false) ? 330ms : 5ms);
        --inside;
    });
    scheduler.start();
    ASSERT_TRUE(wait_for([&] { return log.count() >= 5; }));
    scheduler.shutdown();

    EXPECT_EQ(most_inside.load(), 1);
    const auto starts = log.starts();
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 40ms)
            << "runs " << i - 1 << " and " << i << " came back to back";
    }
    // After the slow run the schedule keeps its rhythm: the next run is the first due time after it.
    EXPECT_LT(starts[1] - starts[0], 330ms + 60ms + 200ms);
}

TEST(IntervalScheduler, PauseAndResumeFromAnotherThread) {
    IntervalScheduler scheduler;
    RunLog log;
    scheduler.add_job("clock", 30ms, [&] { log.record(); });
    scheduler.start();
    ASSERT_TRUE(wait_for([&] { return log.count() >= 2; }));

    std::thread([&] { scheduler.pause_job("clock"); }).join();
    EXPECT_TRUE(scheduler.is_paused("clock"));
    const size_t at_pause = log.count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(log.count(), at_pause);

    const auto resumed = Clock::now();
    std::thread([&] { scheduler.resume_job("clock"); }).join();
    EXPECT_FALSE(scheduler.is_paused("clock"));
    ASSERT_TRUE(wait_for([&] { return log.count() > at_pause; }));
    EXPECT_GE(log.starts()[at_pause] - resumed, 30ms);
    scheduler.shutdown();
}

TEST(IntervalScheduler, UnknownIdIsAnError) {
    IntervalScheduler scheduler;
    scheduler.add_job("clock", 1s, [] {});
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"pause", [&] { scheduler.pause_job("other"); }},
        {"resume", [&] { scheduler.resume_job("other"); }},
        {"is_paused", [&] { (void)scheduler.is_paused("other"); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_THROW(call(), IntervalScheduler::JobError) << name;
    }
    EXPECT_NO_THROW(scheduler.pause_job("clock"));
}

TEST(IntervalScheduler, ShutdownWaitsForTheRunInProgressAndNothingRunsAfter) {
    IntervalScheduler scheduler;
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    scheduler.add_job("job", 20ms, [&] {
        ++entered;
        std::this_thread::sleep_for(250ms);
        ++finished;
    });
    scheduler.start();
    ASSERT_TRUE(wait_for([&] { return entered.load() == 1; }));
    scheduler.shutdown();
    EXPECT_EQ(finished.load(), 1);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(entered.load(), 1);
}

TEST(IntervalScheduler, NothingRunsAfterShutdownEvenIfStartedOrShutDownAgain) {
    std::atomic<int> early_runs{0};
    IntervalScheduler never_started;
    never_started.add_job("job", 10ms, [&] { ++early_runs; });
    never_started.shutdown();
    never_started.start();

    std::atomic<int> runs{0};
    IntervalScheduler twice;
    twice.add_job("job", 10ms, [&] { ++runs; });
    twice.start();
    ASSERT_TRUE(wait_for([&] { return runs.load() >= 1; }));
    twice.shutdown();
    twice.shutdown();
    const int after = runs.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.load(), after);
    EXPECT_EQ(early_runs.load(), 0);
}

TEST(IntervalScheduler, FailingRunDoesNotEndTheScheduler) {
    IntervalScheduler scheduler;
    std::atomic<int> runs{0};
    scheduler.add_job("job", 20ms, [&] {
        if (++runs == 1)
            throw std::runtime_error("tick failed");
    });
    scheduler.start();
    EXPECT_TRUE(wait_for([&] { return runs.load() >= 3; }));
    scheduler.shutdown();
}

TEST(IntervalScheduler, ZeroIntervalIsRefused) {
    IntervalScheduler scheduler;
    EXPECT_THROW(scheduler.add_job("job", 0ms, [] {}), std::invalid_argument);
}
