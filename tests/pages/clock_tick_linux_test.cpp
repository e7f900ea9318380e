// The supervision clock beside an edge that its quick presence check cannot see yet.
#include "host/host.h"

#include "config/settings.h"
#include "edge/EdgeRunner.h"
#include "edge/EdgeSession.h"

#include "pages/ClockTickFixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A shell that runs edge only when told to: a process the quick presence check has already seen
// under another name, and so may miss for a while after it turned into edge.
class LateEdge {
public:
    LateEdge(const std::string& edge, const std::string& conf) {
        if (pipe(go_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(go_[0], STDIN_FILENO);
            execl("/bin/sh", "sh", "-c", "read go; exec \"$0\" \"$1\"", edge.c_str(), conf.c_str(), nullptr);
            _exit(127);
        }
        close(go_[0]);
    }
    ~LateEdge() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(go_[1]);
    }
    LateEdge(const LateEdge&) = delete;
    LateEdge& operator=(const LateEdge&) = delete;
    void run() { [[maybe_unused]] const ssize_t written = write(go_[1], "\n", 1); }
    pid_t pid() const { return pid_; }

private:
    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST_F(ClockTick, WatchdogStartsNoSecondEdgeBesideOneTheQuickCheckMissed) {
    open_window({"-l 127.0.0.1:7654", "-c Group01", "--fake-run-forever"});
    LateEdge edge(runtime_.edge_path(), runtime_.conf_path());
    ASSERT_GT(edge.pid(), 0);
    saveSetting("WatchDog", false);
    for (int i = 0; i < 3; ++i)
        tick();
    edge.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host::is_own_edge(edge.pid(), own_edge()); }));
    saveSetting("WatchDog", true);
    window_->ManualStop = false;
    scheduler_.resume_job("MainClockTask");
    QSignalSpy absent(window_->session, &EdgeSession::edge_absent);
    tick();
    EXPECT_FALSE(scheduler_.is_paused("MainClockTask")) << "the watchdog restarted edge";
    EXPECT_EQ(absent.count(), 0);
}

} // namespace
