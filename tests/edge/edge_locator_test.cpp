// Which edge the application runs: its own in toolkit, else an n2n 3.x edge found on PATH or in the
// system folders, used where it lies; older or foreign programs named edge are refused with a line
// that says what was found.
#include "util/text_file.h"

#include "host/host.h"

#include "edge/EdgeLocator.h"
#include "edge/EdgeRunner.h"

#include "support/FakeRuntime.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

class EdgeLocatorTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* system_edge : {"/usr/sbin/edge", "/usr/local/sbin/edge"})
            if (fs::exists(system_edge)) {
                GTEST_SKIP() << system_edge << " exists here and would take part in every search";
            }
        fs::remove(runtime.edge_path());
    }

    // A program called "edge" in a folder of its own. The fake edge answers "--help" from the
    // edge.conf beside it.
    std::string fake_edge(const std::string& folder, const std::string& help_fixture, int help_exit = 0,
                          int help_sleep_ms = 0) {
        const std::string dir = scratch.file(folder);
        fs::create_directories(dir);
        const std::string edge = runtime.copy_fake_edge("edge");
        fs::rename(edge, dir + "/edge");
        runtime.write_conf(dir + "/edge.conf",
                           {"--fake-help " + help_fixture, "--fake-help-exit " + std::to_string(help_exit),
                            "--fake-help-sleep " + std::to_string(help_sleep_ms)});
        return dir + "/edge";
    }

    std::string script_edge(const std::string& folder, const std::string& body) {
        const std::string dir = scratch.file(folder);
        write_bytes(dir + "/edge", "#!/bin/sh\n" + body + "\n");
        fs::permissions(dir + "/edge", fs::perms::owner_all);
        return dir + "/edge";
    }

    std::string path_of(std::initializer_list<const char*> folders) const {
        std::string path;
        for (const char* folder : folders)
            path += (path.empty() ? "" : ":") + scratch.file(folder);
        return path;
    }

    FakeRuntime runtime;
    ScratchDir scratch;
};

} // namespace

TEST(N2nVersionTest, ReadsTheAnnouncedVersion) {
    const struct {
        const char* help;
        std::optional<std::string> version;
    } cases[] = {
        {"\nWelcome to n2n v.3.1.1 for Linux\nBuilt on ...", "3.1.1"},
        {"Welcome to n2n v.1.3.2 for unknown", "1.3.2"},
        {"Welcome to n2n v.2.8.0 for Linux", "2.8.0"},
        {"n2n v.3", "3"},
        {"Welcome to n2n v. for Linux", std::nullopt},
        {"usage: edge [-h]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(n2n_version_of(c.help), c.version) << c.help;
}

TEST_F(EdgeLocatorTest, TakesTheFirstN2nThreeEdgeOnThePathAndRefusesOthersByName) {
    const std::string v1 = fake_edge("v1", "help-linux-n2n-v1.txt");
    const std::string v1_failing = fake_edge("v1-status", "help-linux-n2n-v1.txt", 1);
    const std::string v3 = fake_edge("v3", "help-linux.txt");
    const std::string foreign = script_edge("foreign", "echo 'usage: edge [options]'");
    fs::create_directories(scratch.file("empty"));
    const struct {
        const char* name;
        std::string path;
        std::string found;
        std::string problem_holds;
    } cases[] = {
        {"v3 after v1", path_of({"empty", "v1", "v3"}), v3, ""},
        {"v1 only", path_of({"v1"}), "", "找到的 " + v1 + " 是 n2n v.1.3.2，本程序需要 n2n 3.x"},
        {"v1 whose help fails", path_of({"v1-status"}), "", v1_failing + " 是 n2n v.1.3.2"},
        {"not n2n", path_of({"foreign", "v1"}), "", foreign + " 不是 n2n 的 edge"},
        {"none", path_of({"empty"}), "", "未找到 n2n 3.x 的 edge 程序"},
        {"relative entries are not searched", "v3::.", "", "未找到 n2n 3.x 的 edge 程序"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv path("PATH", c.path);
        // Relative entries would be looked up from here.
        const fs::path previous = fs::current_path();
        fs::current_path(scratch.path());
        const EdgeChoice choice = locate_edge();
        EXPECT_EQ(choice.path, c.found);
        if (c.found.empty()) {
            EXPECT_NE(choice.problem.find(c.problem_holds), std::string::npos) << choice.problem;
            EXPECT_NE(choice.problem.find("README"), std::string::npos) << "the line says what to do";
            EXPECT_EQ(edge_missing_message(), choice.problem);
        } else {
            EXPECT_EQ(edge_missing_message(), std::nullopt);
            EXPECT_EQ(edge_executable_path(), c.found) << "the runner starts the edge found";
            EXPECT_EQ(edge_image_name(), "edge") << "and watches for it by its name";
        }
        fs::current_path(previous);
    }
}

TEST_F(EdgeLocatorTest, TheApplicationsOwnEdgeComesFirst) {
    ScopedEnv path("PATH", fs::path(fake_edge("v3", "help-linux.txt")).parent_path().string());
    const std::string own = runtime.copy_fake_edge("edge_v3_orvane");
    EXPECT_EQ(locate_edge().path, own);
    EXPECT_EQ(edge_image_name(), "edge_v3_orvane");
    // A link in toolkit to an edge elsewhere keeps that edge's file capabilities and counts as own.
    fs::remove(own);
    fs::create_symlink(scratch.file("v3/edge"), own);
    EXPECT_EQ(locate_edge().path, own);
}

TEST_F(EdgeLocatorTest, AReplacedProgramIsAskedAgain) {
    const std::string edge = fake_edge("changing", "help-linux-n2n-v1.txt");
    ScopedEnv path("PATH", fs::path(edge).parent_path().string());
    EXPECT_EQ(locate_edge().path, "");
    // The user installs n2n 3 over the old one: same name, new file.
    runtime.write_conf((fs::path(edge).parent_path() / "edge.conf").string(), {"--fake-help help-linux.txt"});
    write_bytes(edge, read_bytes(edge) + std::string(1, '\0'));
    EXPECT_EQ(locate_edge().path, edge);
}

TEST_F(EdgeLocatorTest, AProgramThatNeverEndsItsHelpIsEndedAndRefused) {
    const std::string hanging = script_edge("hanging", "echo 'Welcome to'; exec sleep 60");
    ScopedEnv path("PATH", fs::path(hanging).parent_path().string());
    const auto start = std::chrono::steady_clock::now();
    const EdgeChoice choice = locate_edge();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(choice.path, "");
    EXPECT_NE(choice.problem.find("不是 n2n 的 edge"), std::string::npos) << choice.problem;
}

// The start-up check and the page's lookup run edge's help on threads of their own while the "auto"
// start asks whether an edge runs already; the help run carries edge's name.
TEST_F(EdgeLocatorTest, AHelpRunIsNeverTakenForARunningEdge) {
    const auto edge_listed = [] {
        const std::vector<host::ProcessInfo> processes = host::list_processes();
        return std::any_of(processes.begin(), processes.end(),
                           [](const host::ProcessInfo& process) { return process.image_name == "edge"; });
    };
    if (edge_listed())
        GTEST_SKIP() << "a program called edge runs on this machine already";
    const std::string edge = fake_edge("slow", "help-linux.txt", 0, 1500);
    ScopedEnv path("PATH", fs::path(edge).parent_path().string());
    // The first check has to run the help itself to learn edge's name, and must not wait on itself.
    EXPECT_FALSE(check_edge_running());
    // Known from here on, so that the check below runs no help of its own.
    ASSERT_EQ(locate_edge().path, edge);
    std::thread help([&] { EXPECT_FALSE(help_output(edge).empty()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!edge_listed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool help_seen = edge_listed();
    EXPECT_TRUE(help_seen) << "the help run did not start";
    if (help_seen) {
        EXPECT_FALSE(check_edge_running());
    }
    help.join();
}
