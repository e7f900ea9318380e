#include "host/host.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct CommandCase {
    const char* name;
    std::string command;
    std::optional<std::string> expected;
};

TEST(RunCommand, StatusDecidesAndOutputIsTidied) {
    const std::vector<CommandCase> cases = {
        {"CR LF and trailing blank lines", R"(printf 'a\r\nb\r\n\r\n')", "a\nb"},
        {"lone CR becomes LF", R"(printf 'x\ry')", "x\ny"},
        {"whitespace trimmed at both ends only", R"(printf ' \t in  side \n\n')", "in  side"},
        {"standard error is not captured", "echo err 1>&2", ""},
        {"standard error with failure gives nothing", "echo err 1>&2; exit 1", std::nullopt},
        {"partial output of a failure is discarded", "echo partial; exit 3", std::nullopt},
        {"invalid UTF-8 dropped", R"(printf '\377ok\344\270\255\344')", "ok中"},
        {"standard input is empty", "cat", ""},
        {"missing program", "lanvoy-no-such-program-xyz", std::nullopt},
        {"killed by a signal", "kill -9 $$", std::nullopt},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::run_command(c.command), c.expected);
    }
}

TEST(RunCommand, ListArgumentsArriveUnchanged) {
    const std::vector<std::string> awkward = {
        "",     "two words",   "it's",      "$HOME",      "*",      "中文", "--flag=1",
        "a\"b", "back\\slash", "new\nline", "semi;colon", "`date`", "~",    "-n",
    };
    std::vector<std::string> command = {"printf", "[%s]"};
    command.insert(command.end(), awkward.begin(), awkward.end());
    std::string expected;
    for (const std::string& arg : awkward)
        expected += "[" + arg + "]";
    EXPECT_EQ(host::run_command(command), expected);
    EXPECT_EQ(host::join_command_line({"ufw", "status", "a:1", "/usr/sbin/x_y.z"}),
              "ufw status a:1 /usr/sbin/x_y.z");
}

TEST(RunCommand, ParallelCallsKeepTheirOwnOutput) {
    constexpr int threads_count = 6;
    constexpr int runs = 8;
    std::vector<int> wrong(threads_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threads_count; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int r = 0; r < runs; ++r) {
                const std::string token = std::to_string(t) + "-" + std::to_string(r);
                if (host::run_command({"sh", "-c", "sleep 0.02; echo \"$0\"", token}) != token)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threads_count; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

std::string wait_for_file(const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        const std::string text = read_bytes(path);
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

void write_script(const std::string& path, const std::string& body) {
    write_bytes(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

TEST(StartHidden, DetachedInItsOwnSessionWithoutAZombie) {
    ScratchDir dir;
    const std::string report = dir.file("report");
    // Fields 4 and 6 of /proc/PID/stat are the parent and the session.
    ASSERT_TRUE(host::start_hidden(
        "/bin/sh", {"-c",
                    "set -- $(cut -d' ' -f4,6 /proc/$$/stat); "
                    "echo \"$1 $2 $(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1)\" > \"$0\"",
                    report}));
    const std::string text = wait_for_file(report);
    ASSERT_FALSE(text.empty()) << "the program did not run";
    std::istringstream fields(text);
    long parent = 0;
    long session = 0;
    std::string in;
    std::string out;
    fields >> parent >> session >> in >> out;
    EXPECT_NE(parent, static_cast<long>(getpid()));
    EXPECT_NE(session, static_cast<long>(getsid(0)));
    EXPECT_EQ(in, "/dev/null");
    EXPECT_EQ(out, "/dev/null");
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of ours is left to reap";
}

TEST(StartHidden, ReportsWhatCannotBeStarted) {
    ScratchDir dir;
    write_bytes(dir.file("not-executable"), "#!/bin/sh\n");
    chmod(dir.file("not-executable").c_str(), 0644);
    write_bytes(dir.file("bad-format"), std::string("\x7f"
                                                    "ELF garbage",
                                                    12));
    chmod(dir.file("bad-format").c_str(), 0755);
    const std::vector<std::string> programs = {
        dir.file("absent"),     "lanvoy-no-such-program-xyz", dir.file("not-executable"),
        dir.file("bad-format"), dir.path().string(),
    };
    for (const std::string& program : programs)
        EXPECT_FALSE(host::start_hidden(program, {})) << program;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// A stand-in systemd-inhibit records its arguments and, like the real one, holds its lock while
// its command ("cat" here) runs.
TEST(PreventSleep, HoldsOneInhibitorUntilTheProcessEnds) {
    ScratchDir dir;
    const std::string log = dir.file("inhibit.log");
    write_script(dir.file("bin/systemd-inhibit"), "echo \"$$ $*\" >> '" + log + "'\nexec /bin/cat\n");

    const pid_t app = fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        setenv("PATH", dir.file("bin").c_str(), 1);
        host::prevent_sleep();
        host::prevent_sleep();
        const bool started = !wait_for_file(log).empty();
        host::prevent_sleep();
        _exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(app, &status, 0), app);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the inhibitor was not started";

    const std::string text = read_bytes(log);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("--what=sleep:idle"), std::string::npos) << text;
    EXPECT_NE(text.find("--mode=block"), std::string::npos) << text;

    const std::string holder = text.substr(0, text.find(' '));
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        const std::string stat = read_bytes("/proc/" + holder + "/stat");
        const std::size_t state = stat.rfind(") ");
        ended = stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
        if (!ended)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended) << "the inhibitor outlived the process that took it";
}

struct FirewallCase {
    const char* name;
    std::string ufw;       // body of the stand-in ufw
    std::string firewalld; // body of the stand-in firewall-cmd, or "" when not installed
    bool active;
};

TEST(Firewall, ReadsUfwOrFirewalldAndSwitchesThemOff) {
    const std::vector<FirewallCase> cases = {
        {"ufw active", "printf 'Status: active\\n\\nTo  Action  From\\n'", "", true},
        {"ufw inactive", "echo 'Status: inactive'", "", false},
        {"ufw failing (not root)", "echo 'Status: active'; exit 1", "", false},
        {"firewalld running", "echo 'Status: inactive'", "echo running", true},
        {"firewalld stopped", "echo 'Status: inactive'", "echo 'not running'; exit 252", false},
    };
    const char* old_path = std::getenv("PATH");
    const std::string saved_path = old_path ? old_path : "";
    for (const FirewallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string log = dir.file("calls.log");
        const std::string record = "echo \"$(basename \"$0\") $*\" >> '" + log + "'\n";
        write_script(dir.file("bin/ufw"), record + c.ufw + "\n");
        write_script(dir.file("bin/systemctl"), record);
        if (!c.firewalld.empty())
            write_script(dir.file("bin/firewall-cmd"), record + c.firewalld + "\n");
        setenv("PATH", (dir.file("bin") + ":/usr/bin:/bin").c_str(), 1);

        EXPECT_EQ(host::get_firewall_status(), c.active);
        std::filesystem::remove(log);
        host::disable_firewall();
        const std::string calls = read_bytes(log);
        EXPECT_NE(calls.find("ufw disable\n"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("systemctl disable --now firewalld\n") != std::string::npos,
                  !c.firewalld.empty())
            << calls;
    }
    setenv("PATH", saved_path.c_str(), 1);
}

} // namespace
