// The edge runner on Windows: the merged pipe read line by line, edge found and stopped by its
// image name, and the adapter probe on edge's help text.
#include "host/host.h"

#include "config/paths.h"
#include "edge/EdgeRunner.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct RunRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    int starts = 0;
    int exits = 0;
    bool success = false;
    int status = -1;
    std::size_t lines_at_exit = 0;

    std::int64_t launch(const std::string& program, const std::vector<std::string>& args) {
        return run_exe_with_output(
            program, args,
            [this](const std::string& line) {
                std::lock_guard lock(mutex);
                lines.push_back(line);
            },
            [this](bool) {
                std::lock_guard lock(mutex);
                ++starts;
            },
            [this](bool ok, int exit_status) {
                std::lock_guard lock(mutex);
                ++exits;
                success = ok;
                status = exit_status;
                lines_at_exit = lines.size();
                changed.notify_all();
            });
    }

    bool wait_for_exit() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 15s, [this] { return exits > 0; });
    }
};

TEST(Runner, DeliversMergedLinesInOrderThenTheExitStatus) {
    const struct {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::string> lines;
        int starts;
        int status;
    } cases[] = {
        {"both streams, blank line, no final line feed",
         {"out", "one\\r\\n", "err", "two\\n", "out", "\\n", "err", "  indented \\t\\n", "out", "last",
          "exit", "5"},
         {"one", "two", "", "  indented", "last"},
         0,
         5},
        {"start marker: every line with it, never in other capitals",
         {"out", "x starting n2n edge y\\n", "err", "STARTING N2N EDGE\\n", "out",
          "starting n2n edge, starting n2n edge\\n", "exit", "0"},
         {"x starting n2n edge y", "STARTING N2N EDGE", "starting n2n edge, starting n2n edge"},
         2,
         0},
        {"a line arriving in pieces",
         {"out", "par", "sleep", "150", "out", "tial\\n", "exit", "0"},
         {"partial"},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord run;
        EXPECT_GT(run.launch(wintest::child_path(), c.script), 0);
        ASSERT_TRUE(run.wait_for_exit());
        std::this_thread::sleep_for(100ms);
        std::lock_guard lock(run.mutex);
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_EQ(run.lines_at_exit, c.lines.size()) << "every line comes before the exit";
        EXPECT_EQ(run.starts, c.starts);
        EXPECT_EQ(run.exits, 1);
        EXPECT_EQ(run.success, c.status == 0);
        EXPECT_EQ(run.status, c.status);
    }
}

TEST(Runner, ACreationFailureIsThrownAndNothingIsCalled) {
    wintest::TempDir dir;
    RunRecord run;
    EXPECT_THROW(run.launch(dir.file("edge_v3_orvane.exe"), {}), std::runtime_error);
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(run.mutex);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_EQ(run.exits, 0);
}

// Windows edge is asked to stop through its management port; one that does not read the port (still
// starting up) is given a second, then ended by the termination request.
TEST(Runner, FindsAndStopsEdgeWhateverItsCapitals) {
    if (!wintest::may_disturb_this_machine())
        GTEST_SKIP() << "stops every running edge; set LANVOY_WINDOWS_INTRUSIVE_TESTS=1 to run it here";
    wintest::TempDir first, second;
    const std::string port = std::to_string(default_management_port);
    ASSERT_FALSE(check_edge_running());
    auto listening = host::spawn_merged(wintest::copy_child(first, "EDGE_V3_ORVANE.exe"), {"listen", port});
    char ready[16] = {};
    ASSERT_GT(listening->read(ready, sizeof(ready)), 0) << "the child did not start listening";
    EXPECT_TRUE(check_edge_running());

    testing::internal::CaptureStdout();
    stop_edge_processes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EDGE_V3_ORVANE.exe 已结束\n");
    EXPECT_EQ(listening->wait(), 0) << "edge was killed instead of stopping";
    EXPECT_FALSE(check_edge_running());

    auto deaf = host::spawn_merged(wintest::copy_child(second, "Edge_V3_Orvane.exe"), {"run"});
    EXPECT_TRUE(check_edge_running());
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    stop_edge_processes();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the stop waited the whole grace period";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Edge_V3_Orvane.exe 已结束\n");
    EXPECT_NE(deaf->wait(), 0);
    EXPECT_TRUE(wintest::wait_until([] { return !check_edge_running(); }, 5s));
}

// Windows edge leaves out of its help an adapter a running edge holds: with an edge of ours running,
// a help without adapters does not mean that there is none.
TEST(Runner, AdapterProbeReadsEdgesHelp) {
    wintest::TempDir dir, elsewhere;
    wintest::make_dir(dir.file("toolkit"));
    set_app_base_dir(dir.path());
    const std::string edge = edge_executable_path();
    ASSERT_EQ(edge.substr(0, dir.path().size()), dir.path());
    wintest::copy_file(wintest::child_path(), edge);

    // Whether no usable adapter means none installed is the system's adapter list's to say.
    const AdapterProbe none =
        host::check_tap_interface() ? AdapterProbe::Missing : AdapterProbe::NotInstalled;
    EXPECT_EQ(check_available_tap(), none) << "a help run that fails";
    const struct {
        const char* fixture;
        bool edge_running;
        AdapterProbe probe;
    } cases[] = {
        {"help-windows-gbk.txt", false, AdapterProbe::Usable},
        {"help-windows-no-adapter.txt", false, none},
        {"help-windows-gbk.txt", true, AdapterProbe::Usable},
        {"help-windows-no-adapter.txt", true, AdapterProbe::HeldByEdge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture + std::string(c.edge_running ? ", edge running" : ""));
        wintest::write_file(edge + ".help", wintest::read_file(wintest::fixture_path(c.fixture)));
        std::unique_ptr<host::Child> running;
        if (c.edge_running)
            running = host::spawn_merged(wintest::copy_child(elsewhere, "edge_v3_orvane.exe"), {"run"});
        EXPECT_EQ(check_available_tap(), c.probe);
        if (running) {
            host::end_process(running->pid(), 0);
            running->wait();
        }
    }
}

} // namespace
