// The process operations on real processes: copies of the fake edge under other names, found by
// name, ended, killed when they ignore the request; the merged pipe; the code-page fallback.
#include "host/host.h"

#include "support/Eventually.h"
#include "support/FakeRuntime.h"
#include "support/LateExec.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts a program of the runtime folder with a parameter file of its own; the output is left
// unread, as an edge adopted from an earlier run of the application would be.
std::unique_ptr<host::Child> start(const FakeRuntime& runtime, const std::string& program,
                                   const std::vector<std::string>& options) {
    const std::string conf =
        runtime.file("toolkit/" + std::filesystem::path(program).filename().string() + ".conf");
    runtime.write_conf(conf, options);
    auto child = host::spawn_merged(program, {conf});
    child->close_output();
    return child;
}

bool alive(std::int64_t pid) {
    const auto processes = host::list_processes();
    return std::any_of(processes.begin(), processes.end(),
                       [&](const host::ProcessInfo& p) { return p.pid == pid; });
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(Processes, ListGivesTheFullNameTheProgramWasStartedUnder) {
    FakeRuntime runtime;
    const std::string name = "lanvoy_probe_child_with_a_long_name";
    const std::string program = runtime.copy_fake_edge(name);
    const std::string link = runtime.file("toolkit/lanvoy_started_through_a_link");
    std::filesystem::create_symlink(program, link);

    auto by_file = start(runtime, program, {"--fake-run-forever"});
    auto by_link = start(runtime, link, {"--fake-run-forever"});
    ASSERT_TRUE(eventually([&] { return alive(by_link->pid()); }));

    struct Case {
        std::string name;
        host::NameMatch match;
        bool found;
    };
    const std::vector<Case> cases = {
        {name, host::NameMatch::Exact, true},
        {upper(name), host::NameMatch::Exact, false},
        {upper(name), host::NameMatch::IgnoreCase, true},
        {name.substr(0, 15), host::NameMatch::IgnoreCase, false},
        {"lanvoy_started_through_a_link", host::NameMatch::Exact, true},
        {"LANVOY_STARTED_THROUGH_A_LINK", host::NameMatch::IgnoreCase, true},
        {"lanvoy_no_such_program", host::NameMatch::IgnoreCase, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::process_running(c.name, c.match), c.found) << c.name;

    const auto processes = host::list_processes();
    const auto entry = std::find_if(processes.begin(), processes.end(),
                                    [&](const host::ProcessInfo& p) { return p.pid == by_link->pid(); });
    ASSERT_NE(entry, processes.end());
    EXPECT_EQ(entry->image_name, "lanvoy_started_through_a_link");
}

// The idle check looks at the process it was pointed to first, and finds the process by its name
// wherever it is; a process pointed to that has another name, or has ended, is passed over.
TEST(Processes, FindLooksAtTheGivenProcessFirstButTrustsOnlyItsName) {
    FakeRuntime runtime;
    const std::string name = "lanvoy_find_probe";
    const std::string program = runtime.copy_fake_edge(name);
    const std::string link = runtime.file("toolkit/lanvoy_find_link");
    std::filesystem::create_symlink(program, link);
    auto target = start(runtime, program, {"--fake-run-forever"});
    auto through_link = start(runtime, link, {"--fake-run-forever"});
    // The same program with a parameter file of its own that lets it end at once.
    const std::string empty_conf = runtime.file("toolkit/ended.conf");
    runtime.write_conf(empty_conf, {});
    auto ended = host::spawn_merged(program, {empty_conf});
    ended->close_output();
    ASSERT_TRUE(eventually([&] { return alive(target->pid()) && alive(through_link->pid()); }));
    ASSERT_TRUE(eventually([&] { return !alive(ended->pid()); }));

    const std::int64_t self = getpid();
    using Found = std::optional<std::int64_t>;
    EXPECT_EQ(host::find_process(name, host::NameMatch::Exact, target->pid()), Found(target->pid()));
    EXPECT_EQ(host::find_process(upper(name), host::NameMatch::IgnoreCase, target->pid()),
              Found(target->pid()));
    EXPECT_EQ(host::find_process(name, host::NameMatch::Exact, self), Found(target->pid()));
    EXPECT_EQ(host::find_process(name, host::NameMatch::Exact, ended->pid()), Found(target->pid()));
    EXPECT_EQ(host::find_process(name, host::NameMatch::Exact, 0), Found(target->pid()));
    EXPECT_EQ(host::find_process("lanvoy_find_link", host::NameMatch::Exact, target->pid()),
              Found(through_link->pid()));
    EXPECT_EQ(host::find_process("lanvoy_find_pro", host::NameMatch::IgnoreCase, target->pid()), Found());

    host::end_process(target->pid(), 1000);
    target->wait();
    EXPECT_EQ(host::find_process(name, host::NameMatch::Exact, target->pid()), Found());
    EXPECT_EQ(ended->wait(), 0);
}

// The idle check remembers the names it has read. A process that turns into the wanted program
// without a new number is still found: at once when it was a child of ours between fork and exec
// (every edge we start is one for a moment) or when it was first seen by the last check, within
// twenty checks when it had a name of its own for longer.
TEST(Processes, FindSeesAProcessThatRanTheWantedProgramLater) {
    FakeRuntime runtime;
    const std::string name = "lanvoy_late_exec";
    const std::string program = runtime.copy_fake_edge(name);
    const std::string conf = runtime.file("toolkit/late.conf");
    runtime.write_conf(conf, {"--fake-run-forever"});
    struct Case {
        const char* waiting_name;
        int checks_before;
        int checks_allowed;
    };
    for (const Case& c : {Case{nullptr, 3, 1}, Case{"lanvoy_waiting", 1, 1}, Case{"lanvoy_waiting", 3, 20}}) {
        SCOPED_TRACE(std::string(c.waiting_name ? c.waiting_name : "this program's name") + ", checked " +
                     std::to_string(c.checks_before) + " times before");
        LateExec child(c.waiting_name, program, conf);
        ASSERT_GT(child.pid(), 0);
        using Found = std::optional<std::int64_t>;
        for (int i = 0; i < c.checks_before; ++i)
            ASSERT_EQ(host::find_process(name, host::NameMatch::Exact), Found());
        child.run();
        ASSERT_TRUE(eventually([&] {
            const auto processes = host::list_processes();
            return std::any_of(processes.begin(), processes.end(), [&](const host::ProcessInfo& p) {
                return p.pid == child.pid() && p.image_name == name;
            });
        }));
        int checks = 1;
        while (checks < c.checks_allowed && !host::find_process(name, host::NameMatch::Exact))
            ++checks;
        EXPECT_EQ(host::find_process(name, host::NameMatch::Exact), Found(child.pid()));
    }
}

// Edge outlives the application: Ctrl-C or a hang-up sent to the application's process group
// (its terminal closing, for one) must not reach it.
TEST(Processes, SignalsToTheParentsGroupDoNotReachTheChild) {
    FakeRuntime runtime;
    const std::string program = runtime.copy_fake_edge("lanvoy_session_probe");
    // A group of this test's own, so the signals reach nothing outside it.
    ASSERT_EQ(setpgid(0, 0), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int {
    }, old_hup{};
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGHUP, &ignore, &old_hup);

    auto child = start(runtime, program, {"--fake-run-forever"});
    ASSERT_TRUE(eventually([&] { return alive(child->pid()); }));
    EXPECT_EQ(getsid(static_cast<pid_t>(child->pid())), child->pid());
    kill(0, SIGINT);
    kill(0, SIGHUP);
    std::this_thread::sleep_for(300ms);
    const bool survived = alive(child->pid());

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    EXPECT_TRUE(survived);
    host::end_process(child->pid(), 1000);
    child->wait();
}

TEST(Processes, EndProcessEndsKillsOrFindsItGone) {
    FakeRuntime runtime;
    const std::string program = runtime.copy_fake_edge("lanvoy_probe_child");

    auto polite = start(runtime, program, {"--fake-run-forever"});
    // A number read from the list earlier may name another program by now: that one is left alone.
    EXPECT_EQ(host::end_process(polite->pid(), 100, "edge_v3_orvane"), host::EndOutcome::Gone);
    EXPECT_TRUE(alive(polite->pid()));
    EXPECT_EQ(host::end_process(polite->pid(), 3000, "lanvoy_probe_child"), host::EndOutcome::Ended);
    EXPECT_EQ(polite->wait(), 128 + SIGTERM);

    // The first line comes after the program has set SIGTERM aside.
    const std::string conf = runtime.file("toolkit/stubborn.conf");
    runtime.write_conf(conf, {"--fake-ignore-term", "--fake-line up", "--fake-run-forever"});
    auto stubborn = host::spawn_merged(program, {conf});
    std::string up;
    char byte;
    while (up.size() < 3 && stubborn->read(&byte, 1) == 1)
        up += byte;
    ASSERT_EQ(up, "up\n");
    EXPECT_EQ(host::end_process(stubborn->pid(), 300), host::EndOutcome::Killed);
    EXPECT_EQ(stubborn->wait(), 128 + SIGKILL);

    // An exited child that nobody has collected yet is a zombie: it has ended, and is not listed.
    auto zombie = start(runtime, program, {});
    ASSERT_TRUE(eventually([&] { return !alive(zombie->pid()); }));
    EXPECT_EQ(host::end_process(zombie->pid(), 3000), host::EndOutcome::Ended);
    EXPECT_EQ(zombie->wait(), 0);
    // Collected, the number names no process any more.
    EXPECT_EQ(host::end_process(zombie->pid(), 100), host::EndOutcome::Gone);

    // Numbers that would address process groups never signal anything.
    EXPECT_EQ(host::end_process(0, 100), host::EndOutcome::Gone);
    EXPECT_EQ(host::end_process(-1, 100), host::EndOutcome::Gone);
}

TEST(Processes, SpawnReportsWhyAProgramCannotStart) {
    FakeRuntime runtime;
    const std::string text_file = runtime.file("toolkit/not_a_program");
    runtime.write_conf(text_file, {"plain text"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {runtime.file("toolkit/missing"), "No such file or directory"},
        {text_file, "Permission denied"},
        {runtime.file("toolkit"), "Permission denied"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            host::spawn_merged(path, {});
            ADD_FAILURE() << path << " started";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

// A program started later must not hold an earlier child's pipe open, or the earlier child's
// output would not end before the later program does.
TEST(Processes, OutputEndsWithItsOwnChildEvenWhenOthersRunOn) {
    FakeRuntime runtime;
    const std::string program = runtime.copy_fake_edge("lanvoy_probe_child");
    const std::string conf = runtime.file("toolkit/short.conf");
    runtime.write_conf(conf, {"--fake-line out", "--fake-stderr err", "--fake-sleep 300", "--fake-line end"});
    auto short_lived = host::spawn_merged(program, {conf});
    auto long_lived = start(runtime, program, {"--fake-run-forever"});

    std::atomic<bool> output_ended{false};
    std::thread guard([&] {
        for (int i = 0; i < 500 && !output_ended; ++i)
            std::this_thread::sleep_for(20ms);
        host::end_process(long_lived->pid(), 0);
    });
    std::string output;
    char buffer[256];
    for (long n; (n = short_lived->read(buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    const bool long_lived_still_ran = alive(long_lived->pid());
    output_ended = true;
    guard.join();

    EXPECT_EQ(output, "out\nerr\nend\n");
    EXPECT_TRUE(long_lived_still_ran);
    EXPECT_EQ(short_lived->wait(), 0);
}

TEST(Processes, SystemCodePageFallbackFollowsTheLocale) {
    struct Case {
        std::string locale;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"C", "bad \xff byte", "bad \u00ff byte"},
        {"C.UTF-8", "caf\xe9", "caf\u00e9"},
        {"zh_CN.GBK", "\xc4\xe3\xba\xc3", "\u4f60\u597d"},
        {"zh_CN.GBK", "bad \xff byte", "bad \ufffd byte"},
        {"zh_CN.GBK", "cut \x81", "cut \ufffd"},
        {"zh_CN.GB18030@latin", "\xb1\xbe\xb5\xd8", "\u672c\u5730"},
    };
    for (const Case& c : cases) {
        const ScopedEnv locale("LC_ALL", c.locale);
        EXPECT_EQ(host::decode_system_codepage(c.bytes), c.text) << c.locale << ": " << c.bytes;
    }
}

} // namespace
