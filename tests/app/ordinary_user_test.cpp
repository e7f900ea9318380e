// The application as an ordinary user meets it after installing the package: no edge in toolkit, an
// n2n edge holding cap_net_admin on PATH, a TUN device every user may open, a program folder the
// user cannot write to. ordinary_user_app runs as an ordinary user in a view of the machine of its own
// (netns::run_as_user), so the machine's device and processes stay untouched, and reports what it
// saw: with the fake edge replaying a recorded n2n 3.1.1 session, with a real n2n 3.1.1 edge
// against a supernode on 127.0.0.1, and joining by invite a real LAN of that supernode and another
// machine's edge. Runs as root, as CI does; skips where the user, setcap, the
// namespaces or the n2n tools are missing.
#include "edge/Invite.h"

#include "support/EdgeFixtures.h"
#include "support/FakeRuntime.h"
#include "support/IsolatedNetwork.h"
#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Report = std::map<std::string, std::string>;

// The folder of the real n2n 3.x edge and supernode, empty without them.
fs::path n2n_tools() {
    const char* tools_env = std::getenv("LANVOY_N2N_TOOLS");
    const fs::path tools = tools_env ? tools_env : "";
    return !tools.empty() && fs::exists(tools / "edge") && fs::exists(tools / "supernode") ? tools
                                                                                           : fs::path();
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The program's "key=value" lines; Qt's own messages on the same stream are left out.
Report parse_report(const std::string& output) {
    Report report;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0 &&
            line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == equals)
            report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

class OrdinaryUser : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "building another user's view and setting file capabilities need root";
        if (!tun_device_usable())
            GTEST_SKIP() << "this machine offers no TUN device (modprobe tun)";
        if (!run("command -v setcap"))
            GTEST_SKIP() << "setcap is not installed (Debian: libcap2-bin)";
        // The user enters every folder but writes only to its home, as in an installed copy.
        fs::permissions(runtime_.path(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
        fs::remove(runtime_.edge_path());
        fs::copy_file(ORDINARY_USER_APP, runtime_.file("lanvoy"));
        fs::copy(fixtures_dir(), runtime_.file("fixtures"), fs::copy_options::recursive);
        fs::create_directories(runtime_.file("bin"));
        fs::create_directories(settings_folder());
        fs::create_directories(runtime_.file("run"));
        fs::permissions(runtime_.file("run"), fs::perms::owner_all);
        for (const char* folder : {"home", "home/.config", "home/.config/lanvoy", "run"})
            ASSERT_EQ(chown(runtime_.file(folder).c_str(), uid_, gid_), 0) << folder;
    }

    std::string settings_folder() const { return runtime_.file("home/.config/lanvoy"); }
    std::string path_edge() const { return runtime_.file("bin/edge"); }

    // The edge on PATH gets the capability a user grants once.
    void grant_capability() {
        if (!run("setcap cap_net_admin+ep " + path_edge()))
            GTEST_SKIP() << "this file system does not keep file capabilities";
    }

    // The real n2n edge on PATH, holding the capability; the test is skipped without the n2n tools.
    void install_real_edge() {
        if (n2n_tools().empty())
            GTEST_SKIP() << "no n2n 3.x binaries (set LANVOY_N2N_TOOLS)";
        fs::copy_file(n2n_tools() / "edge", path_edge());
        grant_capability();
    }

    void write_settings(const std::vector<std::string>& conf_lines) {
        const std::string conf = settings_folder() + "/edge.conf";
        runtime_.write_conf(conf, conf_lines);
        ASSERT_EQ(chown(conf.c_str(), uid_, gid_), 0);
    }

    // Fills report_ and output_.
    void run_app(const std::vector<std::vector<std::string>>& services = {},
                 const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv = {runtime_.file("lanvoy")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const netns::Outcome outcome = netns::run_as_user({
            .uid = uid_,
            .gid = gid_,
            .argv = argv,
            .environment = {"PATH=" + runtime_.file("bin") + ":/usr/bin:/bin",
                            "HOME=" + runtime_.file("home"), "XDG_RUNTIME_DIR=" + runtime_.file("run"),
                            "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8",
                            "LANVOY_FIXTURES=" + runtime_.file("fixtures")},
            .services = services,
        });
        if (outcome.status == netns::Outcome::Status::Unavailable)
            GTEST_SKIP() << "this system refuses the user's own view: " << outcome.output;
        if (outcome.status != netns::Outcome::Status::Ran)
            ADD_FAILURE() << "the run did not end well:\n" << outcome.output;
        output_ = outcome.output;
        report_ = parse_report(outcome.output);
    }

    // What every run reports of the rights it found, with the rest of what it saw.
    Report expected_with(const Report& seen) const {
        Report expected = {
            {"uid", std::to_string(uid_)},
            {"edge", path_edge()},
            {"sufficient", "1"},
            {"superuser", "0"},
            {"capability", "1"},
            {"tun_device", "1"},
            {"settings_folder", settings_folder()},
        };
        expected.insert(seen.begin(), seen.end());
        return expected;
    }

    // What a start and stop reports the same way, with either edge.
    Report expected_start_and_stop() const {
        return expected_with({
            {"connected", "1"},
            {"edge_processes", path_edge()},
            {"edge_net_admin", "1"},
            {"stop_offered", "1"},
            {"stopped", "1"},
        });
    }

    FakeRuntime runtime_;
    // Not nobody: n2n's edge switches to nobody once its device is up, which hides whether it may
    // keep the id of the user who started it. No account is needed for the id.
    const uid_t uid_ = 61234;
    const gid_t gid_ = 61234;
    Report report_;
    std::string output_;
};

} // namespace

TEST_F(OrdinaryUser, StartsTheFakeEdgeOnPathAndConnects) {
    fs::rename(runtime_.copy_fake_edge("edge"), path_edge());
    grant_capability();
    write_settings({"-l 127.0.0.1:7654", "-c Group01", "--fake-transcript connect-auto-assigned.txt",
                    "--fake-run-forever"});
    if (IsSkipped() || HasFatalFailure())
        return;
    run_app();
    if (IsSkipped())
        return;
    Report expected = expected_start_and_stop();
    expected["page_address"] = "10.149.107.122";
    expected["tap_address"] = "";
    EXPECT_EQ(report_, expected) << output_;
}

TEST_F(OrdinaryUser, StartsARealN2nEdgeOnPathAndConnectsToALocalSupernode) {
    install_real_edge();
    if (IsSkipped())
        return;
    write_settings({"-l 127.0.0.1:7654", "-c Group01"});
    if (HasFatalFailure())
        return;
    const fs::path tools = n2n_tools();
    run_app({{(tools / "supernode").string(), "-p", "7654", "-f"}});
    if (IsSkipped())
        return;
    // The supernode picks the address; edge's device must carry the one the page shows.
    EXPECT_EQ(report_["page_address"].rfind("10.", 0), 0u) << output_;
    EXPECT_EQ(report_["tap_address"], report_["page_address"]) << output_;
    report_.erase("page_address");
    report_.erase("tap_address");
    EXPECT_EQ(report_, expected_start_and_stop()) << output_;
}

// Two friends on a real LAN: one copies an invite (with the key) from a machine with a static
// address, the other opens it in a fresh runtime that had other settings, confirms and starts.
TEST_F(OrdinaryUser, JoinsARealLanByInviteAndTellsWhatTheNetworkDoes) {
    install_real_edge();
    if (IsSkipped())
        return;
    write_settings({"-l 192.0.2.1:7000", "-c Lonely", "-a 10.66.0.2"});
    if (HasFatalFailure())
        return;
    const fs::path tools = n2n_tools();
    const InviteParse invite =
        invite_from_conf(parse_conf_text("-l 127.0.0.1:7654\n-c Friends01\n-k Secret9\n-a 10.66.0.1"), true);
    ASSERT_TRUE(invite.invite) << invite.error;
    run_app({{(tools / "supernode").string(), "-p", "7654", "-f"},
             {(tools / "edge").string(), "-l", "127.0.0.1:7654", "-c", "Friends01", "-k", "Secret9", "-a",
              "10.66.0.1", "-d", "lvinv", "-t", "5650", "-I", "pc-alpha", "-f"}},
            {"--join", invite_chat_text(*invite.invite), "Secret9"});
    if (IsSkipped())
        return;
    // The supernode lists both in the group: the inviter and this machine under its own name.
    const std::string group = report_["supernode_group"];
    EXPECT_EQ(std::count(group.begin(), group.end(), ','), 1) << output_;
    EXPECT_NE(group.find("pc-alpha"), std::string::npos) << output_;
    report_.erase("supernode_group");
    const Report expected = expected_with({
        {"joined", "1"},
        {"server", "127.0.0.1:7654"},
        {"group", "Friends01"},
        {"address", "10.66.0.2"},
        {"connected", "1"},
        {"inviter_listed", "1"},
        {"notices", "pc-gamma 加入了网络"},
        {"refusal_shown", "1"},
        {"refusal_shown_soon", "1"},
        {"refusal_cleared", "1"},
    });
    EXPECT_EQ(report_, expected) << output_;
}
