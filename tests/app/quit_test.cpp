// Quitting from the tray with the diagnostics window open, a NAT test and a ping started: the
// process, run as main() runs it (quit_driver), is gone within six seconds of the quit, having gone
// the orderly way (no worker left behind, no forced end).
#include "host/host.h"

#include "edge/EdgeRunner.h"

#include "support/FakeRuntime.h"
#include "support/FakeStunServer.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kQuitLimitSeconds = 6.0;
// Start-up, the NAT test and ten echoes under wine.
constexpr auto kUntilQuit = 90s;
constexpr auto kAfterQuit = 20s;

// What the driver printed and when it quit and ended. Shared with the reading thread, which may
// outlive a failed test.
struct DriverRun {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::optional<Clock::time_point> quit_at;
    std::optional<Clock::time_point> ended_at;
    int status = -1;

    bool wait(std::chrono::seconds limit, const std::optional<Clock::time_point>& moment) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return moment.has_value(); });
    }

    std::string output() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    // A line the exit writes only when something outlived the orderly way out.
    bool forced_end() {
        std::lock_guard lock(mutex);
        for (const std::string& line : lines)
            if (line.find("未结束") != std::string::npos || line.find("进程就此结束") != std::string::npos)
                return true;
        return false;
    }
};

std::shared_ptr<DriverRun> start_driver(const std::vector<std::string>& args, std::int64_t& pid) {
    auto run = std::make_shared<DriverRun>();
    const auto note = [run](const std::string& line) {
        std::lock_guard lock(run->mutex);
        run->lines.push_back(line);
        if (line.rfind("quitting", 0) == 0)
            run->quit_at = Clock::now();
        run->changed.notify_all();
    };
    const auto ended = [run](bool, int status) {
        std::lock_guard lock(run->mutex);
        run->ended_at = Clock::now();
        run->status = status;
        run->changed.notify_all();
    };
    pid = run_exe_with_output(QUIT_DRIVER, args, note, {}, ended);
    return run;
}

// The single-instance socket of a Linux run goes to a folder of the test's own (Windows names its
// pipe by user; the suite's lock keeps other copies away).
std::string private_runtime_folder(const ScratchDir& scratch) {
    const std::filesystem::path folder = scratch.path() / "runtime";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder.string();
}

TEST(Quit, FromTheTrayEndsTheProcessWithinSixSecondsWhateverTheDiagnosticsWindowRuns) {
    FakeRuntime runtime;
    ScratchDir scratch;
    const ScopedEnv runtime_dir("XDG_RUNTIME_DIR", private_runtime_folder(scratch));
    const fakestun::Layout layout;
    const host::Endpoint own{"127.0.0.1", 54320};
    const struct {
        const char* name;
        const char* moment;
        fakestun::ClassicBehaviour server;
    } cases[] = {
        {"the NAT test still waiting for a silent server", "running", {}},
        {"the NAT test and the ping done", "finished", {own, own}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakestun::FakeStunServer server(fakestun::classic(c.server, layout), layout);
        const std::string stun_server = layout.first_ip + ":" + std::to_string(layout.first_port);
        std::int64_t pid = 0;
        const auto run = start_driver({runtime.path(), stun_server, "127.0.0.1", c.moment}, pid);

        ASSERT_TRUE(run->wait(kUntilQuit, run->quit_at)) << "never quit; output:\n" << run->output();
        const bool ended = run->wait(kAfterQuit, run->ended_at);
        if (!ended) {
            host::end_process(pid, 0);
            run->wait(kAfterQuit, run->ended_at);
        }
        ASSERT_TRUE(ended) << "still running " << kAfterQuit.count() << " s after the quit; output:\n"
                           << run->output();
        const double took = std::chrono::duration<double>(*run->ended_at - *run->quit_at).count();
        EXPECT_LT(took, kQuitLimitSeconds) << "ended " << took << " s after the quit";
        EXPECT_EQ(run->status, 0);
        EXPECT_FALSE(run->forced_end()) << run->output();
    }
}

} // namespace
