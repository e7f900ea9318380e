// Processes: the Toolhelp list, ending (and politely stopping edge), the merged-output child, the
// relay start and the ANSI code page decoding.
#include "host/host.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::string read_all(host::Child& child) {
    std::string bytes;
    char buffer[256];
    for (long got; (got = child.read(buffer, sizeof(buffer))) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// Reads until the child has written the given text, so the test knows it is ready.
bool read_until(host::Child& child, const std::string& text) {
    std::string bytes;
    char buffer[64];
    while (bytes.find(text) == std::string::npos) {
        const long got = child.read(buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::vector<std::int64_t> pids_named(const std::string& image_name) {
    std::vector<std::int64_t> pids;
    for (const host::ProcessInfo& process : host::list_processes())
        if (process.image_name == image_name)
            pids.push_back(process.pid);
    return pids;
}

bool running(std::int64_t pid) {
    const auto processes = host::list_processes();
    return std::any_of(processes.begin(), processes.end(), [&](const auto& p) { return p.pid == pid; });
}

// Ends whatever a test left running under these names, so a failed test does not leak processes.
class Reaper {
public:
    explicit Reaper(std::vector<std::string> names) : names_(std::move(names)) {}
    ~Reaper() {
        for (const std::string& name : names_)
            for (std::int64_t pid : pids_named(name))
                host::end_process(pid, 1000);
    }

private:
    std::vector<std::string> names_;
};

constexpr std::uint16_t kManagementPort = 45644;

// Whether this system enforces a process's own access rules against the same user.
bool system_refuses_termination(std::int64_t pid) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(process);
    return false;
}

TEST(ProcessList, HoldsThisProcessUnderItsImageName) {
    const auto processes = host::list_processes();
    const auto self = std::find_if(processes.begin(), processes.end(), [](const host::ProcessInfo& p) {
        return p.pid == static_cast<std::int64_t>(GetCurrentProcessId());
    });
    ASSERT_NE(self, processes.end());
    EXPECT_EQ(self->image_name, "win_processes_test.exe");
}

TEST(ProcessList, FindsARenamedCopyByNameAndEndsIt) {
    wintest::TempDir dir;
    const std::string image = "Lanvoy_Probe_Child.EXE";
    Reaper reaper({image});
    auto child = host::spawn_merged(wintest::copy_child(dir, image), {"run"});

    EXPECT_TRUE(host::process_running("lanvoy_probe_child.exe", host::NameMatch::IgnoreCase));
    EXPECT_TRUE(host::process_running("LANVOY_PROBE_CHILD.exe", host::NameMatch::IgnoreCase));
    EXPECT_FALSE(host::process_running("lanvoy_probe_child.exe", host::NameMatch::Exact));
    EXPECT_TRUE(host::process_running(image, host::NameMatch::Exact));
    EXPECT_EQ(pids_named(image), std::vector<std::int64_t>{child->pid()});

    EXPECT_EQ(host::end_process(child->pid()), host::EndOutcome::Ended);
    EXPECT_NE(child->wait(), 0);
    EXPECT_FALSE(host::process_running(image, host::NameMatch::IgnoreCase));
    EXPECT_EQ(host::end_process(child->pid()), host::EndOutcome::Gone);
}

TEST(EndEdgeProcess, SendsStopAndKillsOnlyWhenItIsIgnored) {
    wintest::TempDir dir;
    const std::string image = "edge_probe_child.exe";
    Reaper reaper({image});
    const std::string program = wintest::copy_child(dir, image);

    const host::OwnEdge edge{image, program, ""};
    // An edge that listens on its management port ends by itself, with its own exit status.
    auto polite = host::spawn_merged(program, {"listen", std::to_string(kManagementPort)});
    ASSERT_TRUE(read_until(*polite, "listening"));
    EXPECT_TRUE(host::udp_port_held_by(kManagementPort, polite->pid()));
    EXPECT_FALSE(host::udp_port_held_by(kManagementPort, GetCurrentProcessId()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host::end_edge_process(polite->pid(), kManagementPort, 5000, edge), host::EndOutcome::Ended);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(polite->wait(), 0) << "the process was killed instead of stopping";

    // One that holds no management port gets no stop; the termination request ends it.
    auto deaf = host::spawn_merged(program, {"run"});
    EXPECT_EQ(host::end_edge_process(deaf->pid(), kManagementPort, 5000, edge), host::EndOutcome::Ended);
    EXPECT_NE(deaf->wait(), 0);
    EXPECT_TRUE(wintest::wait_until([&] { return !running(deaf->pid()); }, 5s));

    EXPECT_EQ(host::end_edge_process(deaf->pid(), kManagementPort, 100, edge), host::EndOutcome::Gone);
}

// Anyone may bind edge's management port beside it; "stop" then goes nowhere, since whoever else
// holds the port could take it, and the termination request ends edge instead.
TEST(EndEdgeProcess, StopGoesOnlyToAPortEdgeHoldsAlone) {
    wintest::TempDir dir;
    const std::string image = "edge_shared_child.exe";
    Reaper reaper({image});
    const std::string program = wintest::copy_child(dir, image);
    auto polite = host::spawn_merged(program, {"listen", std::to_string(kManagementPort)});
    ASSERT_TRUE(read_until(*polite, "listening"));
    host::UdpSocket beside;
    beside.open("127.0.0.1", kManagementPort, 1.0);
    EXPECT_FALSE(host::udp_port_held_by(kManagementPort, polite->pid()));
    EXPECT_EQ(host::end_edge_process(polite->pid(), kManagementPort, 5000, {image, program, ""}),
              host::EndOutcome::Ended);
    EXPECT_NE(polite->wait(), 0) << "the stop reached a port shared with another program";
}

// A number read from the process list may belong to another program by the time it is acted on.
TEST(EndProcess, LeavesAProcessAloneThatRunsUnderAnotherName) {
    wintest::TempDir dir;
    const std::string image = "unrelated_program.exe";
    Reaper reaper({image});
    auto other = host::spawn_merged(wintest::copy_child(dir, image), {"run"});

    EXPECT_EQ(host::end_process(other->pid(), 100, "WinIPBroadcast.exe"), host::EndOutcome::Gone);
    EXPECT_EQ(host::end_edge_process(other->pid(), kManagementPort, 100, {"edge_v3_orvane.exe", "", ""}),
              host::EndOutcome::Gone);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(running(other->pid()));
    // The list's names and the image's own name agree whatever the letter case.
    EXPECT_EQ(host::end_process(other->pid(), 3000, "Unrelated_Program.EXE"), host::EndOutcome::Ended);
    EXPECT_NE(other->wait(), 0);
}

// An edge started with administrator rights can be watched but not ended by a program without them;
// its management port still takes "stop". Wine grants every right whatever the process allows, so
// there the deaf one ends as any other.
TEST(EndEdgeProcess, StopIsSentEvenWhereEndingIsRefused) {
    wintest::TempDir dir;
    const std::string image = "edge_guarded_child.exe";
    Reaper reaper({image});
    const std::string program = wintest::copy_child(dir, image);

    auto polite = host::spawn_merged(program, {"protect", "listen", std::to_string(kManagementPort)});
    ASSERT_TRUE(read_until(*polite, "listening"));
    const host::OwnEdge edge{image, program, ""};
    EXPECT_EQ(host::end_edge_process(polite->pid(), kManagementPort, 5000, edge), host::EndOutcome::Ended);
    EXPECT_EQ(polite->wait(), 0) << "the process was ended instead of stopping";

    // It ends by itself after a while, as nothing here may end it.
    auto deaf = host::spawn_merged(program, {"protect", "sleep", "8000"});
    ASSERT_TRUE(read_until(*deaf, "protected"));
    const bool enforced = system_refuses_termination(deaf->pid());
    const host::EndOutcome outcome = host::end_edge_process(deaf->pid(), kManagementPort, 5000, edge);
    if (enforced) {
        EXPECT_EQ(outcome, host::EndOutcome::Refused);
        EXPECT_TRUE(running(deaf->pid()));
    } else {
        EXPECT_EQ(outcome, host::EndOutcome::Ended);
    }
}

// edge reads its parameter file through a narrow main: a folder name outside the ANSI code page
// must reach it as a name it can open (the short one), or the start must say why it cannot.
TEST(SpawnMerged, AFileNameOutsideTheAnsiCodePageStillOpensInANarrowProgram) {
    wintest::TempDir dir;
    // Thai and Chinese: no single Windows ANSI code page holds both.
    const std::string folder = dir.file("\xE0\xB8\x81\xE4\xB8\xAD\xE6\x96\x87 conf");
    wintest::make_dir(folder);
    const std::string conf = folder + "\\edge.conf";
    wintest::write_file(conf, "-c=group\r\n");
    try {
        auto child = host::spawn_merged(wintest::test_dir() + "\\win_narrow_child.exe", {conf});
        EXPECT_EQ(read_all(*child), "-c=group\r\n");
        EXPECT_EQ(child->wait(), 0);
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("短文件名"), std::string::npos) << error.what();
    }
    // What the code page carries is passed as it is.
    auto plain = host::spawn_merged(wintest::child_path(), {"args", "plain ascii", "x&y"});
    EXPECT_EQ(read_all(*plain), "<plain ascii>\n<x&y>\n");
    EXPECT_EQ(plain->wait(), 0);
}

struct MergedCase {
    const char* name;
    std::vector<std::string> script;
    std::string output;
    int status;
};

TEST(SpawnMerged, OneStreamInWriteOrderAndTheExitStatus) {
    const std::vector<MergedCase> cases = {
        {"interleaved streams",
         {"out", "one\\n", "err", "two\\n", "out", "three\\n", "err", "four\\n", "exit", "0"},
         "one\ntwo\nthree\nfour\n",
         0},
        {"last line without line feed",
         {"out", "first\\r\\n", "err", "last", "exit", "3"},
         "first\r\nlast",
         3},
        {"an empty write is not the end",
         {"out", "", "sleep", "100", "out", "after", "exit", "0"},
         "after",
         0},
        {"raw bytes untouched", {"out", "\\xd6\\xd0\\xff", "exit", "250"}, "\xD6\xD0\xFF", 250},
    };
    for (const MergedCase& c : cases) {
        auto child = host::spawn_merged(wintest::child_path(), c.script);
        EXPECT_GT(child->pid(), 0);
        EXPECT_EQ(read_all(*child), c.output) << c.name;
        EXPECT_EQ(child->wait(), c.status) << c.name;
    }
}

TEST(SpawnMerged, ArgumentsArriveUnchanged) {
    wintest::TempDir dir;
    const std::string program = wintest::copy_child(dir, "child with space.exe");
    auto child = host::spawn_merged(program, {"args", "a b", "", "q\"uote", "end\\", "x&y"});
    EXPECT_EQ(read_all(*child), "<a b>\n<>\n<q\"uote>\n<end\\>\n<x&y>\n");
    EXPECT_EQ(child->wait(), 0);
}

TEST(SpawnMerged, ClosingTheOutputLetsTheChildRunOn) {
    auto child = host::spawn_merged(wintest::child_path(),
                                    {"out", "first\\n", "sleep", "200", "out", "more", "exit", "7"});
    ASSERT_TRUE(read_until(*child, "first"));
    child->close_output();
    EXPECT_EQ(child->read(nullptr, 0), -1);
    EXPECT_EQ(child->wait(), 7);
}

TEST(SpawnMerged, FailureToCreateCarriesTheSystemsMessage) {
    wintest::TempDir dir;
    try {
        host::spawn_merged(dir.file("missing.exe"), {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.exe"), std::string::npos) << error.what();
    }
}

TEST(WinIPBroadcast, StartsTheRelayUnlessOneRunsUnderItsExactName) {
    wintest::TempDir dir;
    Reaper reaper({"WinIPBroadcast.exe", "winipbroadcast.exe"});
    const std::string relay = wintest::copy_child(dir, "WinIPBroadcast.exe");
    wintest::TempDir other;
    auto lower_case = host::spawn_merged(wintest::copy_child(other, "winipbroadcast.exe"), {"run"});

    testing::internal::CaptureStdout();
    EXPECT_FALSE(host::check_winipbroadcast_running());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WinIPBroadcast 进程未在运行\n");

    host::run_winipbroadcast(relay);
    // The copy stays up only when it was given "run".
    ASSERT_TRUE(wintest::wait_until([] { return !pids_named("WinIPBroadcast.exe").empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pids_named("WinIPBroadcast.exe").size(), 1u);

    testing::internal::CaptureStdout();
    host::run_winipbroadcast(relay);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "发现WinIPBroadcast 进程\n");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pids_named("WinIPBroadcast.exe").size(), 1u) << "a second relay was started";
}

} // namespace
