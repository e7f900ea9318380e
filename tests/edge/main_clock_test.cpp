// Single ticks of the supervision clock without any window, each on a thread of its own as the
// scheduler runs them: what it reports about edge, when the watchdog asks for a restart, and when
// the log may follow again.
#include "util/IntervalScheduler.h"

#include "config/paths.h"
#include "config/settings.h"
#include "edge/EdgeRunner.h"
#include "edge/EdgeSession.h"
#include "edge/MainClock.h"

#include "support/Eventually.h"
#include "support/FakeRuntime.h"
#include "support/LateExec.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

class ClockTask : public testing::Test {
protected:
    ClockTask() { register_main_clock(scheduler_, session_); }
    ~ClockTask() override { scheduler_.shutdown(); }

    // One tick, then the signals it queued are delivered.
    void tick() {
        std::thread([this] { MainClockTask(session_); }).join();
        QCoreApplication::processEvents();
    }

    FakeRuntime runtime_;
    EdgeSession session_;
    IntervalScheduler scheduler_; // registered, never started: ticks are run by hand
    QSignalSpy present_{&session_, &EdgeSession::edge_present};
    QSignalSpy absent_{&session_, &EdgeSession::edge_absent};
    QSignalSpy ready_{&session_, &EdgeSession::ready};
    QSignalSpy restart_{&session_, &EdgeSession::restart_requested};
};

TEST_F(ClockTask, TheWatchdogRestartsOnlyAnEdgeTheUserDidNotStop) {
    const struct {
        bool watchdog;
        bool manual_stop;
        bool restarts;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "watchdog " << c.watchdog << ", manual stop " << c.manual_stop);
        saveSetting("WatchDog", c.watchdog);
        session_.ManualStop = c.manual_stop;
        scheduler_.resume_job("MainClockTask");
        absent_.clear();
        ready_.clear();
        restart_.clear();

        tick();
        EXPECT_EQ(absent_.size(), 1);
        EXPECT_EQ(ready_.size(), 1);
        EXPECT_EQ(restart_.size(), c.restarts ? 1 : 0);
        EXPECT_EQ(scheduler_.is_paused("MainClockTask"), c.restarts)
            << "a restart holds the clock until edge starts";
    }
    EXPECT_TRUE(present_.isEmpty());
}

TEST_F(ClockTask, AnEdgeOfOurOwnIsSeenRunning) {
    runtime_.write_conf({"--fake-run-forever"});
    run_exe_with_output(edge_executable_path(), edge_arguments(writable_file("edge.conf")));
    ASSERT_TRUE(QTest::qWaitFor([] { return check_edge_running(); }, 5000));

    tick();
    EXPECT_EQ(present_.size(), 1);
    EXPECT_TRUE(absent_.isEmpty());
    EXPECT_EQ(ready_.size(), 1);
    stop_edge_processes();
}

// The quick check remembers process names, so it can miss for a while an edge that a process of
// another name turned into without a new id. A second edge beside it would fight it for the device
// and the supernode's address: the watchdog looks at every process before it starts one.
TEST_F(ClockTask, TheWatchdogStartsNoSecondEdgeBesideOneTheQuickCheckMisses) {
    saveSetting("WatchDog", true);
    session_.ManualStop = false;
    const std::string conf = writable_file("edge.conf");
    runtime_.write_conf({"--fake-run-forever"});
    LateExec child("lanvoy_waiting", edge_executable_path(), conf);
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(eventually([&] { return child.renamed(); }));
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(check_edge_running());
    child.run();
    ASSERT_TRUE(eventually([&] { return !own_edges(own_edge()).empty(); }));

    // The quick check reads a remembered name afresh only one call in twenty: the ticks miss it.
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_EQ(present_.size(), i + 1);
        EXPECT_TRUE(absent_.isEmpty());
        EXPECT_TRUE(restart_.isEmpty());
    }
}

TEST_F(ClockTask, TheLogFollowsAgainTenSecondsAfterTheUsersLastScroll) {
    const struct {
        bool paused;
        double seconds_since_scroll;
        bool resumes;
    } cases[] = {{true, 11.0, true}, {true, 5.0, false}, {false, 60.0, false}};
    LogFollow follow;
    session_.set_log_follow(&follow);
    QSignalSpy resume(&session_, &EdgeSession::log_resume_due);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds_since_scroll);
        follow.log_paused = c.paused;
        follow.last_scroll_time = LogFollow::now_seconds() - c.seconds_since_scroll;
        resume.clear();
        tick();
        EXPECT_EQ(resume.size(), c.resumes ? 1 : 0);
    }
}

} // namespace
