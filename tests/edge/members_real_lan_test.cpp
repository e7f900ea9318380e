// The member list from real n2n 3.1.1 edges: a supernode and two edges, each in a network namespace
// of its own, joined by a bridge on documentation addresses. Skipped where the binaries
// ($LANVOY_N2N_TOOLS), network namespaces or the TUN device are missing.
#include "host/host.h"

#include "edge/Members.h"

#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Namespaces and programs of one test run, removed again whatever happens.
class Lan {
public:
    Lan() : suffix_(std::to_string(::getpid())) {}
    ~Lan() {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        for (const std::string& ns : namespaces_)
            run("ip netns del " + ns);
    }
    Lan(const Lan&) = delete;
    Lan& operator=(const Lan&) = delete;

    std::string add_namespace(const std::string& base) {
        const std::string ns = base + suffix_;
        if (!run("ip netns add " + ns))
            return {};
        namespaces_.push_back(ns);
        run("ip -n " + ns + " link set lo up");
        return ns;
    }

    void start(const std::string& ns, const std::vector<std::string>& command) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<std::string> words = {"ip", "netns", "exec", ns};
            words.insert(words.end(), command.begin(), command.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp("ip", argv.data());
            ::_exit(127);
        }
        if (pid > 0)
            children_.push_back(pid);
    }

private:
    std::string suffix_;
    std::vector<std::string> namespaces_;
    std::vector<pid_t> children_;
};

// Runs body on a thread that has joined the namespace; sockets it opens live there.
template <typename Body> auto inside(const std::string& ns, Body body) {
    return std::async(std::launch::async,
                      [ns, body] {
                          const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
                          if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                              throw std::runtime_error("cannot enter " + ns);
                          ::close(fd);
                          return body();
                      })
        .get();
}

TEST(MembersRealLan, ListsTheOtherEdgeWithAddressPathAndLatency) {
    const char* tools_env = std::getenv("LANVOY_N2N_TOOLS");
    const std::filesystem::path tools = tools_env ? tools_env : "";
    if (tools.empty() || !std::filesystem::exists(tools / "edge") ||
        !std::filesystem::exists(tools / "supernode"))
        GTEST_SKIP() << "no n2n binaries (set LANVOY_N2N_TOOLS)";
    if (::geteuid() != 0 || !tun_device_usable())
        GTEST_SKIP() << "needs root and /dev/net/tun";

    Lan lan;
    const std::string sn = lan.add_namespace("lvsn");
    const std::string alpha = lan.add_namespace("lvalpha");
    const std::string beta = lan.add_namespace("lvbeta");
    if (sn.empty() || alpha.empty() || beta.empty())
        GTEST_SKIP() << "network namespaces are not available here";

    const std::vector<std::string> bridge = {
        "ip -n " + sn + " link add br0 type bridge",
        "ip -n " + sn + " link set br0 up",
        "ip -n " + sn + " addr add 192.0.2.1/24 dev br0",
        "ip -n " + sn + " link add va type veth peer name eth0 netns " + alpha,
        "ip -n " + sn + " link add vb type veth peer name eth0 netns " + beta,
        "ip -n " + sn + " link set va master br0 up",
        "ip -n " + sn + " link set vb master br0 up",
        "ip -n " + alpha + " addr add 192.0.2.11/24 dev eth0",
        "ip -n " + alpha + " link set eth0 up",
        "ip -n " + beta + " addr add 192.0.2.12/24 dev eth0",
        "ip -n " + beta + " link set eth0 up",
    };
    for (const std::string& command : bridge)
        ASSERT_TRUE(run(command)) << command;

    lan.start(sn, {(tools / "supernode").string(), "-p", "7654", "-f"});
    std::this_thread::sleep_for(300ms);
    lan.start(alpha, {(tools / "edge").string(), "-l", "192.0.2.1:7654", "-c", "lvtest", "-a", "10.66.0.1",
                      "-I", "pc-alpha", "-f"});
    lan.start(beta, {(tools / "edge").string(), "-l", "192.0.2.1:7654", "-c", "lvtest", "-a", "10.66.0.2",
                     "-I", "pc-beta", "-f"});

    // Traffic makes the edges find each other; the list then names beta, by edge or by ARP.
    const auto found = inside(alpha, [] {
        MembersRefresh last;
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto echo = host::icmp_echo("10.66.0.2", 1.0);
            last = refresh_members(5644, "edge0", static_cast<std::int64_t>(std::time(nullptr)));
            const bool listed = std::any_of(last.members.begin(), last.members.end(), [](const Member& m) {
                return m.virtual_ip == "10.66.0.2" && !m.path.empty();
            });
            if (echo && listed && last.supernode.online)
                break;
            std::this_thread::sleep_for(500ms);
        }
        return last;
    });

    EXPECT_EQ(found.failure, "");
    EXPECT_EQ(found.supernode, (SupernodeState{"192.0.2.1:7654", true}));
    ASSERT_EQ(found.members.size(), 1u) << "only beta; alpha does not list itself";
    const Member& beta_member = found.members[0];
    EXPECT_EQ(beta_member.virtual_ip, "10.66.0.2");
    EXPECT_TRUE(beta_member.path == "直连" || beta_member.path == "中转") << beta_member.path;
    EXPECT_EQ(beta_member.public_address.rfind("192.0.2.12:", 0), 0u) << beta_member.public_address;
    EXPECT_EQ(last_seen_text(beta_member.last_seen, static_cast<std::int64_t>(std::time(nullptr))), "刚刚");
}

} // namespace
