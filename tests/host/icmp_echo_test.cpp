// ICMP echo: answers from loopback, silence and unresolvable names, and ten concurrent echoes that
// must each get their own reply even when wrong replies arrive first. Everything that needs a
// silent or scripted peer runs in a network namespace of its own, so nothing leaves the machine.
#include "host/host.h"

#include "support/IsolatedNetwork.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One echo per target, all at once; one line per echo: "<target> <rtt or -1> <elapsed>".
std::string echo_all(const std::vector<std::string>& targets, double timeout) {
    std::vector<std::string> lines(targets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i)
        threads.emplace_back([&, i] {
            const auto start = Clock::now();
            const std::optional<double> rtt = host::icmp_echo(targets[i], timeout);
            std::ostringstream line;
            line << targets[i] << ' ' << (rtt ? *rtt : -1.0) << ' ' << seconds_since(start);
            lines[i] = line.str();
        });
    for (std::thread& thread : threads)
        thread.join();
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

struct Echo {
    std::string target;
    std::optional<double> rtt;
    double elapsed = 0;
};

std::vector<Echo> parse_echoes(const std::string& text) {
    std::vector<Echo> echoes;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Echo echo;
        double rtt = -1;
        fields >> echo.target >> rtt >> echo.elapsed;
        if (rtt >= 0)
            echo.rtt = rtt;
        echoes.push_back(echo);
    }
    return echoes;
}

std::vector<Echo> run_isolated_echoes(const netns::Setup& setup, const std::function<std::string()>& body) {
    const netns::Outcome outcome = netns::run_isolated(setup, body);
    if (outcome.status == netns::Outcome::Status::Unavailable)
        return {};
    EXPECT_EQ(outcome.status, netns::Outcome::Status::Ran) << outcome.output;
    return parse_echoes(outcome.output);
}

#define SKIP_WITHOUT_NAMESPACES(echoes)                                                                      \
    if ((echoes).empty())                                                                                    \
    GTEST_SKIP() << "network namespaces are not available here"

TEST(IcmpEcho, LoopbackAnswers) {
    for (const std::string target : {"127.0.0.1", "::1", "localhost"}) {
        SCOPED_TRACE(target);
        const std::optional<double> rtt = host::icmp_echo(target, 1.0);
        ASSERT_TRUE(rtt.has_value());
        EXPECT_GE(*rtt, 0.0);
        EXPECT_LT(*rtt, 1.0);
    }
}

// Datagram sockets where the system allows them, raw sockets otherwise.
class IcmpEchoSocketKind : public testing::TestWithParam<bool> {
protected:
    netns::Setup setup() const {
        netns::Setup setup;
        setup.ping_sockets_allowed = GetParam();
        return setup;
    }
};

TEST_P(IcmpEchoSocketKind, LoopbackAnswers) {
    const auto echoes = run_isolated_echoes(setup(), [] { return echo_all({"127.0.0.1", "::1"}, 1.0); });
    SKIP_WITHOUT_NAMESPACES(echoes);
    ASSERT_EQ(echoes.size(), 2u);
    for (const Echo& echo : echoes)
        EXPECT_TRUE(echo.rtt.has_value()) << echo.target;
}

TEST_P(IcmpEchoSocketKind, SilenceAndUnresolvableNamesGiveNothingInTime) {
    netns::Setup silent = setup();
    silent.kernel_answers_echo = false;
    const auto echoes = run_isolated_echoes(silent, [] {
        // No resolver is reachable from the namespace, so the name fails as an unknown one would.
        return echo_all({"127.0.0.1", "::1", "no-such-host.invalid"}, 1.0);
    });
    SKIP_WITHOUT_NAMESPACES(echoes);
    ASSERT_EQ(echoes.size(), 3u);
    for (const Echo& echo : echoes) {
        SCOPED_TRACE(echo.target);
        EXPECT_FALSE(echo.rtt.has_value());
        EXPECT_LT(echo.elapsed, 1.5);
    }
    EXPECT_GE(echoes[0].elapsed, 0.95) << "a silent peer is waited for until the time-out";
}

// Answers echo requests in place of the kernel, per destination: 127.0.0.2 after a pause,
// 127.0.0.3 first with two wrong replies (another sequence, another identifier) and the right one
// later, 127.0.0.9 never.
class ScriptedResponder {
public:
    ScriptedResponder() {
        listen_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        icmp_filter filter{};
        filter.data = ~(1U << ICMP_ECHO);
        ::setsockopt(listen_, SOL_RAW, ICMP_FILTER, &filter, sizeof(filter));
        for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
            const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, address, &local.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
            senders_[address] = fd;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedResponder() {
        running_ = false;
        thread_.join();
        ::close(listen_);
        for (const auto& [address, fd] : senders_)
            ::close(fd);
    }

private:
    struct Pending {
        Clock::time_point due;
        int fd;
        sockaddr_in to;
        std::vector<std::uint8_t> message;
    };

    static std::vector<std::uint8_t> reply(std::vector<std::uint8_t> request, std::uint16_t ident_xor,
                                           std::uint16_t sequence_xor) {
        request[0] = ICMP_ECHOREPLY;
        request[4] ^= static_cast<std::uint8_t>(ident_xor >> 8);
        request[6] ^= static_cast<std::uint8_t>(sequence_xor >> 8);
        request[2] = request[3] = 0;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i + 1 < request.size(); i += 2)
            sum += static_cast<std::uint32_t>(request[i] << 8 | request[i + 1]);
        if (request.size() % 2)
            sum += static_cast<std::uint32_t>(request.back() << 8);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        request[2] = static_cast<std::uint8_t>(~sum >> 8);
        request[3] = static_cast<std::uint8_t>(~sum);
        return request;
    }

    void take_request() {
        std::uint8_t buffer[1500];
        const ssize_t got = ::recv(listen_, buffer, sizeof(buffer), 0);
        if (got < 28)
            return;
        const std::size_t header = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
        char destination[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, buffer + 16, destination, sizeof(destination));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        std::memcpy(&to.sin_addr, buffer + 12, 4);
        const std::vector<std::uint8_t> request(buffer + header, buffer + got);
        const auto now = Clock::now();
        const std::string target = destination;
        if (target == "127.0.0.2") {
            pending_.push_back(
                {now + std::chrono::milliseconds(200), senders_[target], to, reply(request, 0, 0)});
        } else if (target == "127.0.0.3") {
            pending_.push_back({now, senders_[target], to, reply(request, 0, 0x8000)});
            pending_.push_back({now, senders_[target], to, reply(request, 0x8000, 0)});
            pending_.push_back(
                {now + std::chrono::milliseconds(400), senders_[target], to, reply(request, 0, 0)});
        }
    }

    void run() {
        while (running_) {
            const auto now = Clock::now();
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                ::sendto(it->fd, it->message.data(), it->message.size(), 0,
                         reinterpret_cast<sockaddr*>(&it->to), sizeof(it->to));
                it = pending_.erase(it);
            }
            pollfd waiting{listen_, POLLIN, 0};
            if (::poll(&waiting, 1, 10) > 0)
                take_request();
        }
    }

    int listen_ = -1;
    std::map<std::string, int> senders_;
    std::vector<Pending> pending_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

TEST_P(IcmpEchoSocketKind, TenConcurrentEchoesEachTakeTheirOwnReply) {
    netns::Setup scripted = setup();
    scripted.kernel_answers_echo = false;
    const auto echoes = run_isolated_echoes(scripted, [] {
        ScriptedResponder responder;
        return echo_all({"127.0.0.2", "127.0.0.3", "127.0.0.9", "127.0.0.2", "127.0.0.3", "127.0.0.9",
                         "127.0.0.2", "127.0.0.3", "127.0.0.9", "127.0.0.9"},
                        1.5);
    });
    SKIP_WITHOUT_NAMESPACES(echoes);
    ASSERT_EQ(echoes.size(), 10u);
    const std::map<std::string, std::optional<double>> earliest_reply = {
        {"127.0.0.2", 0.2}, {"127.0.0.3", 0.4}, {"127.0.0.9", std::nullopt}};
    for (const Echo& echo : echoes) {
        SCOPED_TRACE(echo.target);
        const std::optional<double> earliest = earliest_reply.at(echo.target);
        ASSERT_EQ(echo.rtt.has_value(), earliest.has_value());
        if (earliest) {
            EXPECT_GE(*echo.rtt, *earliest - 0.01);
            EXPECT_LT(*echo.rtt, 1.5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sockets, IcmpEchoSocketKind, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "DatagramSockets" : "RawSockets";
                         });

} // namespace
