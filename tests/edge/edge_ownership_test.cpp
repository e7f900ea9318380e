// What makes a running edge and a management port our own. Another user on the same machine may run
// the very same edge program with the very same parameter file, or bind edge's management port
// beside it: none of that may be taken for ours. The cases with a second user need root, as CI has.
#include "host/host.h"

#include "edge/EdgeManagement.h"
#include "edge/EdgeRunner.h"

#include "support/Eventually.h"
#include "support/FakeRuntime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 61235;

bool alive(pid_t pid) {
    return kill(pid, 0) == 0;
}

// A child that runs program with args (argv[0] as given), as another user when one is given.
class Program {
public:
    Program(const std::string& program, std::vector<std::string> argv_words, std::optional<uid_t> user = {})
        : argv0_(argv_words.front()) {
        pid_ = fork();
        if (pid_ == 0) {
            if (user && (setgroups(0, nullptr) != 0 || setresgid(*user, *user, *user) != 0 ||
                         setresuid(*user, *user, *user) != 0))
                _exit(126);
            std::vector<char*> argv;
            for (std::string& word : argv_words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    pid_t pid() const { return pid_; }

    // Once the program runs, its command line is its own and no longer the test's.
    bool started() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
        std::string first;
        std::getline(in, first, '\0');
        return first == argv0_;
    }

private:
    std::string argv0_;
    pid_t pid_;
};

// The parameter file readable by the other user, whose edge must be able to start from it too.
void share_with_everyone(const FakeRuntime& runtime) {
    namespace fs = std::filesystem;
    fs::permissions(runtime.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                        fs::perms::group_read | fs::perms::others_read);
    fs::permissions(runtime.file("toolkit"), fs::perms::owner_all | fs::perms::group_exec |
                                                 fs::perms::others_exec | fs::perms::group_read |
                                                 fs::perms::others_read);
    fs::permissions(runtime.conf_path(), fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read);
}

TEST(OwnEdge, OnlyOurProgramWithOurParameterFileCounts) {
    FakeRuntime runtime;
    runtime.write_conf({"--fake-run-forever"});
    const std::string other_conf = runtime.file("toolkit/other.conf");
    runtime.write_conf(other_conf, {"--fake-run-forever"});
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(runtime.file("copy")) / "edge_v3_orvane";
    const fs::path link = fs::path(runtime.file("link")) / "edge_v3_orvane";
    fs::create_directories(copy.parent_path());
    fs::create_directories(link.parent_path());
    fs::copy_file(runtime.edge_path(), copy);
    fs::create_symlink(runtime.edge_path(), link);

    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> argv;
        bool ours;
    };
    const std::vector<Case> cases = {
        {"the edge in use with our parameter file",
         runtime.edge_path(),
         {runtime.edge_path(), runtime.conf_path()},
         true},
        {"the same with further options",
         runtime.edge_path(),
         {runtime.edge_path(), runtime.conf_path(), "-f"},
         true},
        {"started through a link to it", link, {link, runtime.conf_path()}, true},
        {"the edge in use with another parameter file",
         runtime.edge_path(),
         {runtime.edge_path(), other_conf},
         false},
        {"a copy of edge elsewhere with our parameter file", copy, {copy, runtime.conf_path()}, false},
        {"another program that gives itself edge's path as argv[0]",
         "/usr/bin/tail",
         {runtime.edge_path(), "-f", runtime.conf_path()},
         false},
    };
    const host::OwnEdge edge = own_edge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program(c.program, c.argv);
        ASSERT_TRUE(eventually([&] { return program.started(); }));
        EXPECT_EQ(host::is_own_edge(program.pid(), edge), c.ours);
        EXPECT_EQ(check_edge_running(), c.ours);
    }
    EXPECT_FALSE(host::is_own_edge(0, edge));
    EXPECT_FALSE(host::is_own_edge(getpid(), edge));
}

// Root sees every process and may signal them all, so only the owner rule keeps another user's edge
// out of the presence check and out of reach of a stop.
TEST(OwnEdge, AnotherUsersEdgeIsNeitherSeenNorStoppedEvenByRoot) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a program as another user";
    FakeRuntime runtime;
    runtime.write_conf({"--fake-run-forever"});
    share_with_everyone(runtime);
    Program theirs(runtime.edge_path(), {runtime.edge_path(), runtime.conf_path(), "-f"}, kOtherUser);
    ASSERT_TRUE(eventually([&] {
        const auto processes = host::list_processes();
        return std::any_of(processes.begin(), processes.end(), [&](const host::ProcessInfo& p) {
            return p.pid == theirs.pid() && p.image_name == "edge_v3_orvane";
        });
    })) << "the other user's edge did not start";

    EXPECT_FALSE(host::is_own_edge(theirs.pid(), own_edge()));
    EXPECT_FALSE(check_edge_running());
    EXPECT_TRUE(own_edges().empty());
    stop_edge_processes();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(alive(theirs.pid()));
    EXPECT_EQ(host::end_edge_process(theirs.pid(), default_management_port, 100, own_edge()),
              host::EndOutcome::Gone);
    EXPECT_TRUE(alive(theirs.pid()));
}

// ---- The management port ----------------------------------------------------------------------

int bound_udp_socket(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t local_port(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

TEST(ManagementPort, IsTrustedOnlyWhileNoOtherUserSharesIt) {
    const int ours = bound_udp_socket(0);
    ASSERT_GE(ours, 0);
    const std::uint16_t port = local_port(ours);
    EXPECT_TRUE(host::udp_port_held_by(port, getpid()));
    const int free_probe = bound_udp_socket(0);
    const std::uint16_t free_port = local_port(free_probe);
    close(free_probe);
    EXPECT_FALSE(host::udp_port_held_by(free_port, getpid())) << "nobody holds it";

    if (geteuid() == 0) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t impostor = fork();
        if (impostor == 0) {
            // Edge's own SO_REUSEADDR lets anyone bind its port beside it.
            if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                _exit(1);
            const char bound = bound_udp_socket(port) >= 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = write(ready[1], &bound, 1);
            pause();
            _exit(0);
        }
        char bound = 0;
        ASSERT_EQ(read(ready[0], &bound, 1), 1);
        EXPECT_EQ(bound, 'y');
        EXPECT_FALSE(host::udp_port_held_by(port, getpid())) << "another user's socket shares the port";
        kill(impostor, SIGKILL);
        waitpid(impostor, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_TRUE(host::udp_port_held_by(port, getpid()));
    }
    close(ours);
}

// Where the request that arrives at port_fd came from, so that answers can go back there.
sockaddr_in request_sender(int port_fd) {
    char request[64];
    sockaddr_in from{};
    socklen_t from_size = sizeof(from);
    EXPECT_GT(recvfrom(port_fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &from_size),
              0);
    return from;
}

// What one receive hands over.
std::vector<std::string> receive(host::LoopbackExchange& exchange, std::size_t max_size,
                                 double wait_seconds) {
    std::vector<std::string> datagrams;
    exchange.receive(max_size, wait_seconds,
                     [&datagrams](std::string_view datagram) { datagrams.emplace_back(datagram); });
    return datagrams;
}

// The query socket is connected to the port, so an answer from any other port never reaches it.
TEST(LoopbackExchange, ReadsOnlyThePortItTalksTo) {
    const int port_fd = bound_udp_socket(0);
    const int stranger = bound_udp_socket(0);
    host::LoopbackExchange exchange(local_port(port_fd));
    exchange.send("hello");
    const sockaddr_in from = request_sender(port_fd);
    for (const int sender : {stranger, port_fd}) {
        const std::string answer = sender == port_fd ? "from the port" : "from a stranger";
        sendto(sender, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
               sizeof(from));
    }
    EXPECT_EQ(receive(exchange, 100, 1.0), std::vector<std::string>{"from the port"});
    EXPECT_EQ(receive(exchange, 100, 0.1), std::vector<std::string>{});
    close(port_fd);
    close(stranger);
}

// A burst larger than the receive buffer loses datagrams. The next datagram that gets through (edge
// ends every reply with one) must tell how many, so that a list missing rows is never taken for the
// whole list.
TEST(LoopbackExchange, CountsWhatTheSystemDroppedFromABurst) {
    constexpr int kBurst = 20000;
    const int port_fd = bound_udp_socket(0);
    host::LoopbackExchange exchange(local_port(port_fd));
    exchange.send("go");
    const sockaddr_in from = request_sender(port_fd);
    const socklen_t from_size = sizeof(from);
    const std::string row(1000, 'r');
    for (int i = 0; i < kBurst; ++i)
        sendto(port_fd, row.data(), row.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_size);
    std::uint64_t received = 0;
    while (exchange.receive(2000, 0.2, [&received](std::string_view) { ++received; })) {
    }
    const std::string end = "end";
    sendto(port_fd, end.data(), end.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_size);
    EXPECT_EQ(receive(exchange, 2000, 1.0), std::vector<std::string>{end});
    EXPECT_LT(received, static_cast<std::uint64_t>(kBurst));
    EXPECT_EQ(received + exchange.dropped(), static_cast<std::uint64_t>(kBurst));
    close(port_fd);
}

} // namespace
