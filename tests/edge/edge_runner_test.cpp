// The edge runner with the fake edge in a temporary runtime folder: lines and markers as they are
// written, the exit report, callbacks that fail, stopping edge by name, and the adapter probe.
#include "host/host.h"

#include "edge/EdgeRunner.h"

#include "support/EdgeFixtures.h"
#include "support/FakeRuntime.h"
#include "support/ScopedEnv.h"
#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Collects what the callbacks report, as "line:<text>", "start" and "exit:<flag>:<status>".
class Recorder {
public:
    static std::shared_ptr<Recorder> make() { return std::make_shared<Recorder>(); }

    // Launches edge (the fake) with the parameter file, all three callbacks reporting here.
    // throw_on: the line whose line callback fails, or "start" for a failing start callback.
    static std::shared_ptr<Recorder> launch(const FakeRuntime& runtime,
                                            const std::vector<std::string>& options,
                                            const std::optional<std::string>& throw_on = std::nullopt) {
        runtime.write_conf(options);
        auto recorder = make();
        recorder->pid = run_exe_with_output(
            edge_executable_path(), {runtime.conf_path()},
            [recorder, throw_on](const std::string& line) {
                recorder->add("line:" + line);
                if (line == throw_on)
                    throw std::runtime_error("line callback fails");
            },
            [recorder, throw_on](bool started) {
                recorder->add(started ? "start" : "start:false");
                if (throw_on == "start")
                    throw std::runtime_error("start callback fails");
            },
            [recorder](bool success, int status) {
                recorder->add("exit:" + std::to_string(success) + ":" + std::to_string(status));
            });
        return recorder;
    }

    void add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Waits (up to a generous bound) until an event satisfying the condition has come.
    bool wait_for(const std::function<bool(const std::string&)>& condition,
                  std::chrono::seconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return std::any_of(events_.begin(), events_.end(), condition); });
    }
    bool wait_exit(std::chrono::seconds limit = 10s) {
        return wait_for([](const std::string& e) { return e.rfind("exit:", 0) == 0; }, limit);
    }

    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::int64_t pid = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// Captures std::cout, where the runner writes its diagnostic lines.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(stream_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::streambuf* old_;
};

struct OutputCase {
    std::string what;
    std::vector<std::string> options;
    std::vector<std::string> events;
};

TEST(EdgeRunner, DeliversLinesMarkersAndTheExitStatusInOrder) {
    FakeRuntime runtime;
    const std::vector<OutputCase> cases = {
        {"last line without a line feed",
         {"--fake-raw first\\nlast"},
         {"line:first", "line:last", "exit:1:0"}},
        {"blank lines", {"--fake-raw a\\n\\n\\nb\\n"}, {"line:a", "line:", "line:", "line:b", "exit:1:0"}},
        {"trailing white space and CR go, leading white space stays",
         {"--fake-raw x \\t\\r\\n  lead\\r\\n"},
         {"line:x", "line:  lead", "exit:1:0"}},
        {"the marker in other capitals does not count",
         {"--fake-line Starting N2N Edge", "--fake-line STARTING n2n edge"},
         {"line:Starting N2N Edge", "line:STARTING n2n edge", "exit:1:0"}},
        {"every marker line fires once, after its line",
         {"--fake-line starting n2n edge, starting n2n edge", "--fake-line between",
          "--fake-line 14/Dec/2026 [edge.c:1] starting n2n edge 3.1.1"},
         {"line:starting n2n edge, starting n2n edge", "start", "line:between",
          "line:14/Dec/2026 [edge.c:1] starting n2n edge 3.1.1", "start", "exit:1:0"}},
        {"stdout and stderr in the order written",
         {"--fake-line out1", "--fake-stderr err1", "--fake-line out2"},
         {"line:out1", "line:err1", "line:out2", "exit:1:0"}},
        {"non-zero exit status", {"--fake-line bye", "--fake-exit 3"}, {"line:bye", "exit:0:3"}},
        {"no output at all", {}, {"exit:1:0"}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto recorder = Recorder::launch(runtime, c.options);
        ASSERT_TRUE(recorder->wait_exit());
        EXPECT_EQ(recorder->events(), c.events);
    }
}

TEST(EdgeRunner, ReplaysARecordedRunLineForLine) {
    FakeRuntime runtime;
    auto recorder = Recorder::launch(runtime, {"--fake-delay 5", "--fake-transcript connect-static.txt"});
    ASSERT_TRUE(recorder->wait_exit());
    std::vector<std::string> expected;
    for (const std::string& line : fixture_lines("connect-static.txt")) {
        expected.push_back("line:" + line);
        if (line.find("starting n2n edge") != std::string::npos)
            expected.push_back("start");
    }
    expected.push_back("exit:1:0");
    EXPECT_EQ(recorder->events(), expected);
}

// A line must arrive while edge still runs, not when its output ends.
TEST(EdgeRunner, HandsOnEachLineAsSoonAsItIsComplete) {
    FakeRuntime runtime;
    // One write holds both, so the unfinished line is surely waiting in the pipe.
    auto recorder = Recorder::launch(runtime, {"--fake-raw early\\npartial", "--fake-run-forever"});
    EXPECT_TRUE(recorder->wait_for([](const std::string& e) { return e == "line:early"; }));
    EXPECT_EQ(recorder->events(), std::vector<std::string>{"line:early"});
    host::end_process(recorder->pid, 0);
    ASSERT_TRUE(recorder->wait_exit());
    const auto events = recorder->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], "line:partial");
    EXPECT_NE(events[2], "exit:1:0");
}

TEST(EdgeRunner, UndecodableBytesFallBackToTheSystemCodePage) {
    FakeRuntime runtime;
    struct Case {
        std::string locale;
        std::vector<std::string> options;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"zh_CN.GBK", {"--fake-invalid-utf8"}, "bad \ufffd byte"},
        {"C", {"--fake-invalid-utf8"}, "bad \u00ff byte"},
        {"zh_CN.GBK",
         {"--fake-transcript unable-to-set-device-windows-gbk.txt"},
         "WARNING: Unable to set device 本地连接 IP address [netsh interface ip set address \"本地连接\" "
         "static "
         "10.193.59.48 255.255.255.0 > nul]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const ScopedEnv locale("LC_ALL", c.locale);
        auto recorder = Recorder::launch(runtime, c.options);
        ASSERT_TRUE(recorder->wait_exit());
        const auto events = recorder->events();
        EXPECT_NE(std::find(events.begin(), events.end(), "line:" + c.line), events.end()) << c.line;
    }
}

TEST(EdgeRunner, DecodedLinesKeepLeadingAndLoseTrailingWhiteSpace) {
    const ScopedEnv locale("LC_ALL", "C");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  text \t\r", "  text"},
        {"text\u3000\u00a0", "text"},
        {"\u4f60\u597d", "\u4f60\u597d"},
        {" \t ", ""},
        {"overlong \xc0\xaf", "overlong \u00c0\u00af"},
        {"surrogate \xed\xa0\x80", "surrogate \u00ed\u00a0\u0080"},
        {"cut \xe4\xb8", "cut \u00e4\u00b8"},
        {"latin-1 space at the end \xa0", "latin-1 space at the end"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decode_output_line(bytes), text) << bytes;
}

// A failing callback ends the reading at once; the exit is still reported, and edge, writing on
// into the closed pipe, keeps running until it ends by itself (status 4, not a broken pipe).
TEST(EdgeRunner, FailingCallbackStopsReadingButTheExitIsReported) {
    FakeRuntime runtime;
    const std::vector<OutputCase> cases = {
        {"a",
         {"--fake-line a", "--fake-line b", "--fake-sleep 300", "--fake-line c", "--fake-exit 4"},
         {"line:a", "exit:0:4"}},
        {"start",
         {"--fake-line starting n2n edge", "--fake-sleep 300", "--fake-line after", "--fake-exit 4"},
         {"line:starting n2n edge", "start", "exit:0:4"}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto recorder = Recorder::launch(runtime, c.options, c.what);
        ASSERT_TRUE(recorder->wait_exit());
        EXPECT_EQ(recorder->events(), c.events);
    }
}

TEST(EdgeRunner, CreationFailureIsRaisedAndNoCallbackRuns) {
    FakeRuntime runtime;
    const std::string text_file = runtime.file("toolkit/not_a_program");
    runtime.write_conf(text_file, {"plain text"});
    for (const std::string& path : {runtime.file("toolkit/missing"), text_file}) {
        auto recorder = Recorder::make();
        const auto record = [recorder](auto&&...) { recorder->add("called"); };
        EXPECT_THROW(run_exe_with_output(path, {}, record, record, record), std::runtime_error) << path;
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(recorder->events().empty()) << path;
    }
}

TEST(EdgeRunner, KilledEdgeReportsFailure) {
    FakeRuntime runtime;
    auto recorder = Recorder::launch(runtime, {"--fake-ignore-term", "--fake-line up", "--fake-run-forever"});
    // The launch returned while edge runs.
    EXPECT_TRUE(check_edge_running());
    ASSERT_TRUE(recorder->wait_for([](const std::string& e) { return e == "line:up"; }));
    EXPECT_EQ(host::end_process(recorder->pid, 0), host::EndOutcome::Killed);
    ASSERT_TRUE(recorder->wait_exit());
    const std::string exit = recorder->events().back();
    EXPECT_EQ(exit.rfind("exit:0:", 0), 0u) << exit;
    EXPECT_NE(exit, "exit:0:0");
}

// A reader must never hold more than one line's worth of a line without a line feed: the rest of
// such a line is dropped, and the next line comes whole.
TEST(OutputLineSplitter, CutsLongLinesAndDropsTheirRest) {
    const std::string cap(max_output_line_bytes, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"lines across pieces", {"a\nb", "c\n", "\nd"}, {"a", "bc", "", "d"}},
        {"a line of exactly the cap", {cap.substr(0, 1000), cap.substr(1000) + "\nnext\n"}, {cap, "next"}},
        {"longer line cut, rest dropped up to its line feed",
         {cap, "yyyy", std::string(100000, 'z'), "zz\nnext"},
         {cap, "next"}},
        {"16 MB without a line feed",
         {std::string(16 << 20, 'q')},
         {std::string(max_output_line_bytes, 'q')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLineSplitter splitter;
        std::vector<std::string> lines;
        const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
        for (const std::string& piece : c.pieces)
            splitter.feed(piece, collect);
        splitter.finish(collect);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(EdgeRunner, LongOutputLineIsCutAndTheNextComesWhole) {
    FakeRuntime runtime;
    auto recorder = Recorder::launch(runtime, {"--fake-raw " + std::string(100000, 'L') + "\\nafter"});
    ASSERT_TRUE(recorder->wait_exit());
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"line:" + std::string(max_output_line_bytes, 'L'),
                                                            "line:after", "exit:1:0"}));
}

// With SIGCHLD ignored the system collects edge itself and waiting for it fails; the exit must be
// reported all the same, or the connection controller waits for it for ever.
TEST(EdgeRunner, ExitIsReportedOnceEvenWhenItCannotBeAwaited) {
    FakeRuntime runtime;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    CoutCapture diagnostics;
    auto recorder = Recorder::launch(runtime, {"--fake-line bye"});
    const bool exited = recorder->wait_exit();
    std::this_thread::sleep_for(200ms);
    sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_TRUE(exited);
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"line:bye", "exit:0:-1"}));
    EXPECT_NE(diagnostics.text().find("waitpid"), std::string::npos) << diagnostics.text();
}

TEST(EdgeRunner, ArgumentsAreTheFileThenTheForegroundOptionThenTheUsersIds) {
    const std::string foreground = host::edge_foreground_option();
    std::vector<std::string> expected = foreground.empty()
                                            ? std::vector<std::string>{"/x/edge.conf"}
                                            : std::vector<std::string>{"/x/edge.conf", foreground};
    const std::vector<std::string> user = host::edge_user_options();
    expected.insert(expected.end(), user.begin(), user.end());
    EXPECT_EQ(edge_arguments("/x/edge.conf"), expected);
}

// ---- Finding and stopping our own edge ------------------------------------------------------

std::size_t occurrences(const std::string& text, const std::string& phrase) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(phrase); pos != std::string::npos; pos = text.find(phrase, pos + 1))
        ++n;
    return n;
}

// Started the way an earlier run of the application started edge, or the way anything else might
// run a program of that name; the output is left unread.
std::unique_ptr<host::Child> start_outside(const std::string& program, const std::string& conf) {
    auto child = host::spawn_merged(program, {conf});
    child->close_output();
    return child;
}

// Programs of edge's name in other capitals, copies elsewhere and the edge in use with a parameter
// file that is not ours belong to someone else: the presence check does not see them and a stop
// leaves them running.
TEST(EdgeRunner, StopEndsOurOwnEdgesAndLeavesEveryOtherProgramOfThatName) {
    FakeRuntime runtime;
    runtime.write_conf({"--fake-run-forever"});
    const std::string other_conf = runtime.file("toolkit/other.conf");
    runtime.write_conf(other_conf, {"--fake-run-forever"});
    std::vector<std::unique_ptr<host::Child>> others;
    for (const char* name : {"EDGE_V3_ORVANE", "Edge_V3_Orvane", "edge_v3_orvane2"})
        others.push_back(start_outside(runtime.copy_fake_edge(name), runtime.conf_path()));
    others.push_back(start_outside(runtime.edge_path(), other_conf));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(check_edge_running());

    std::vector<std::unique_ptr<host::Child>> ours;
    for (int i = 0; i < 2; ++i)
        ours.push_back(start_outside(runtime.edge_path(), runtime.conf_path()));
    EXPECT_TRUE(check_edge_running());
    std::string diagnostics;
    {
        CoutCapture capture;
        stop_edge_processes();
        diagnostics = capture.text();
    }
    EXPECT_EQ(diagnostics, "edge_v3_orvane 已结束\nedge_v3_orvane 已结束\n");
    EXPECT_FALSE(check_edge_running());
    for (const auto& edge : ours)
        EXPECT_NE(edge->wait(), 0);
    for (const auto& other : others)
        EXPECT_EQ(host::end_process(other->pid(), 3000), host::EndOutcome::Ended);
}

// An edge from an earlier run of the application (no reader) is found and stopped like one
// launched now.
TEST(EdgeRunner, EdgeStartedOutsideIsFoundAndStoppedWithoutItsOutput) {
    FakeRuntime runtime;
    runtime.write_conf({"--fake-run-forever"});
    auto outside = start_outside(runtime.edge_path(), runtime.conf_path());
    EXPECT_TRUE(check_edge_running());
    // It has read its parameter file before ours is written.
    std::this_thread::sleep_for(200ms);
    auto ours = Recorder::launch(runtime, {"--fake-line mine", "--fake-run-forever"});
    ASSERT_TRUE(ours->wait_for([](const std::string& e) { return e == "line:mine"; }));

    std::string diagnostics;
    {
        CoutCapture capture;
        stop_edge_processes();
        diagnostics = capture.text();
    }
    EXPECT_EQ(occurrences(diagnostics, "edge_v3_orvane 已结束\n"), 2u) << diagnostics;
    EXPECT_FALSE(check_edge_running());
    ASSERT_TRUE(ours->wait_exit());
    EXPECT_EQ(ours->events().front(), "line:mine");
    EXPECT_NE(outside->wait(), 0);
}

TEST(EdgeRunner, EdgeIgnoringTerminationIsKilledAfterItsGrace) {
    FakeRuntime runtime;
    auto recorder = Recorder::launch(runtime, {"--fake-ignore-term", "--fake-line up", "--fake-run-forever"});
    ASSERT_TRUE(recorder->wait_for([](const std::string& e) { return e == "line:up"; }));

    const auto begin = std::chrono::steady_clock::now();
    std::string diagnostics;
    {
        CoutCapture capture;
        stop_edge_processes(default_management_port, 500ms);
        diagnostics = capture.text();
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(diagnostics, "结束失败\n");
    EXPECT_GE(waited, 490ms);
    ASSERT_TRUE(recorder->wait_exit());
    EXPECT_EQ(recorder->events().back().rfind("exit:0:", 0), 0u);
    EXPECT_FALSE(check_edge_running());
}

// ---- Adapter probe -------------------------------------------------------------------------

TEST(EdgeRunner, ProbeNeedsAHelpRunWithOutputAndAUsableTunDevice) {
    FakeRuntime runtime;
    const std::string empty = runtime.file("empty-help.txt");
    runtime.write_conf(empty, {});
    const bool tun = tun_device_usable();
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, tun},
        {{"--fake-help-guids"}, tun},
        {{"--fake-help help-windows-no-adapter.txt"}, tun},
        {{"--fake-help-exit 1"}, false},
        {{"--fake-help " + empty}, false},
        // A help that would not end before the start's patience ran out counts as failed.
        {{"--fake-help-sleep 30000"}, false},
    };
    for (const auto& [options, usable] : cases) {
        runtime.write_conf(options);
        EXPECT_EQ(check_available_tap(), usable ? AdapterProbe::Usable : AdapterProbe::Missing)
            << (options.empty() ? "plain help" : options.front());
    }
    EXPECT_EQ(check_available_tap(runtime.file("toolkit/missing")), AdapterProbe::Missing);
}

TEST(AdapterGuid, MustStandAsAWholeWord) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{23A333FC-0369-4F77-9874-C8CEA793C5A8} - adapter", true},
        {"83622bff-3789-4d2d-9b63-9a5f13cbc04e", true},
        {"name 83622BFF-3789-4D2D-9B63-9A5F13CBC04E-", true},
        {"123A333FC-0369-4F77-9874-C8CEA793C5A8", false},
        {"23A333FC-0369-4F77-9874-C8CEA793C5A81", false},
        {"x23A333FC-0369-4F77-9874-C8CEA793C5A8", false},
        {"_23A333FC-0369-4F77-9874-C8CEA793C5A8", false},
        {"G3A333FC-0369-4F77-9874-C8CEA793C5A8", false},
        {"23A333FC-0369-4F77-9874C8CEA793C5A8", false},
        {"23A333FC-369-4F77-9874-C8CEA793C5A8", false},
        {"", false},
    };
    for (const auto& [text, found] : cases)
        EXPECT_EQ(host::contains_adapter_guid(text), found) << text;

    const std::vector<std::pair<std::string, bool>> helps = {
        {"help-windows-gbk.txt", true}, {"help-windows-no-adapter.txt", false}, {"help-linux.txt", false}};
    for (const auto& [name, found] : helps)
        EXPECT_EQ(host::contains_adapter_guid(fixture_bytes(name)), found) << name;
}

} // namespace
