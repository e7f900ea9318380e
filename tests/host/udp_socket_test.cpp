// The STUN probe's UDP socket and the source-address query. Failures that need an unreachable
// network, a missing resolver or a stalled queue run in a network namespace of their own.
#include "host/host.h"

#include "support/IsolatedNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kPortA = 34790;
constexpr std::uint16_t kPortB = 34791;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(UdpSocket, CarriesDatagramsAndNamesTheirSender) {
    host::UdpSocket a;
    host::UdpSocket b;
    a.open("127.0.0.1", kPortA, 1.0);
    b.open("0.0.0.0", kPortB, 1.0);
    const struct {
        const char* to;
        Bytes payload;
    } cases[] = {
        {"127.0.0.1", {0x00, 0x01, 0xFF, 0x00}},
        {"localhost", Bytes(2000, 0xA5)},
        {"127.0.0.1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + std::to_string(c.payload.size()) + " bytes");
        ASSERT_TRUE(a.send_to(c.to, kPortB, c.payload));
        host::Endpoint sender;
        const std::optional<Bytes> got = b.receive(4096, &sender);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.payload);
        EXPECT_EQ(sender.address, "127.0.0.1");
        EXPECT_EQ(sender.port, kPortA);
    }
    ASSERT_TRUE(b.send_to("127.0.0.1", kPortA, {7, 8, 9}));
    EXPECT_EQ(a.receive(2, nullptr), (Bytes{7, 8})) << "a datagram is cut to the size asked for";
}

TEST(UdpSocket, ReceiveGivesNothingOnceItsTimeOutPasses) {
    host::UdpSocket socket;
    socket.open("127.0.0.1", kPortA, 0.2);
    const auto start = Clock::now();
    EXPECT_FALSE(socket.receive(2048).has_value());
    EXPECT_GE(seconds_since(start), 0.15);
    EXPECT_LT(seconds_since(start), 3.0);
}

TEST(UdpSocket, AddressReuseLetsTwoSocketsBindOnePort) {
    host::UdpSocket first;
    host::UdpSocket second;
    first.open("127.0.0.1", kPortA, 1.0);
    EXPECT_NO_THROW(second.open("127.0.0.1", kPortA, 1.0));
}

TEST(UdpSocket, ClosingAndReopeningOnAnotherPortWorks) {
    host::UdpSocket moving;
    host::UdpSocket peer;
    peer.open("127.0.0.1", kPortB, 1.0);
    moving.open("127.0.0.1", kPortA, 1.0);
    moving.close();
    EXPECT_FALSE(moving.receive(16).has_value()) << "a closed socket receives nothing";
    moving.open("127.0.0.1", kPortA + 2, 1.0);
    ASSERT_TRUE(moving.send_to("127.0.0.1", kPortB, {1}));
    host::Endpoint sender;
    ASSERT_TRUE(peer.receive(16, &sender).has_value());
    EXPECT_EQ(sender.port, kPortA + 2);
}

TEST(UdpSocket, OpenFailuresThrowNetError) {
    const struct {
        const char* address;
        const char* why;
    } cases[] = {
        {"203.0.113.5", "not an address of this machine"},
        {"not an address", "not an address at all"},
        {"::1", "IPv6 is not offered"},
    };
    for (const auto& c : cases) {
        host::UdpSocket socket;
        EXPECT_THROW(socket.open(c.address, kPortA, 1.0), host::NetError) << c.why;
    }
}

TEST(UdpSocket, SendFailuresThrowNetError) {
    host::UdpSocket unopened;
    EXPECT_THROW(unopened.send_to("127.0.0.1", kPortB, {1}), host::NetError);
    host::UdpSocket socket;
    socket.open("127.0.0.1", kPortA, 1.0);
    EXPECT_THROW(socket.send_to("127.0.0.1", 0, {1}), host::NetError) << "port 0 cannot be sent to";
}

TEST(LocalAddressToward, NamesTheSourceAddressTheSystemWouldUse) {
    const std::map<std::string, std::string> cases = {
        {"127.0.0.1", "127.0.0.1"},
        {"localhost", "127.0.0.1"},
        {"127.0.0.2", "127.0.0.1"}, // the loopback route's own source address
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(host::local_address_toward(target, 3478), expected) << target;
}

// Runs each named check in a loopback-only namespace and returns "<name>=<outcome>" lines.
std::map<std::string, std::string> isolated_outcomes(const netns::Setup& setup,
                                                     const std::function<std::string()>& body) {
    const netns::Outcome outcome = netns::run_isolated(setup, body);
    if (outcome.status == netns::Outcome::Status::Unavailable)
        return {};
    EXPECT_EQ(outcome.status, netns::Outcome::Status::Ran) << outcome.output;
    std::map<std::string, std::string> outcomes;
    std::istringstream in(outcome.output);
    std::string line;
    while (std::getline(in, line))
        if (const auto equals = line.find('='); equals != std::string::npos)
            outcomes[line.substr(0, equals)] = line.substr(equals + 1);
    return outcomes;
}

template <typename Action> std::string outcome_of(Action action) {
    try {
        return action();
    } catch (const host::NetTimeout&) {
        return "NetTimeout";
    } catch (const host::NetError&) {
        return "NetError";
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

TEST(UdpSocket, UnresolvableAndUnreachableTargets) {
    const auto outcomes = isolated_outcomes({}, [] {
        host::UdpSocket socket;
        socket.open("127.0.0.1", kPortA, 1.0);
        const auto sent = [&](const char* to) {
            return outcome_of(
                [&] { return std::string(socket.send_to(to, kPortB, {1}) ? "sent" : "unresolved"); });
        };
        const auto local = [](const char* to) {
            return host::local_address_toward(to, 3478).value_or("none");
        };
        return "send_unresolvable=" + sent("no-such-host.invalid") +
               "\nsend_unreachable=" + sent("192.0.2.1") +
               "\nlocal_unresolvable=" + local("no-such-host.invalid") +
               "\nlocal_unreachable=" + local("192.0.2.1") + "\n";
    });
    if (outcomes.empty())
        GTEST_SKIP() << "network namespaces are not available here";
    const std::map<std::string, std::string> expected = {
        {"send_unresolvable", "unresolved"},
        {"send_unreachable", "NetError"},
        {"local_unresolvable", "none"},
        {"local_unreachable", "none"},
    };
    EXPECT_EQ(outcomes, expected);
}

TEST(UdpSocket, ASendThatCannotCompleteInTimeThrowsNetTimeout) {
    // A token bucket that lets almost nothing through keeps the datagrams queued, so the socket's
    // send buffer fills and the next send waits out its time-out.
    netns::Setup stalled;
    stalled.commands = {"tc qdisc add dev lo root tbf rate 8bit burst 70000 limit 100000000"};
    const auto outcomes = isolated_outcomes(stalled, [] {
        host::UdpSocket socket;
        socket.open("127.0.0.1", kPortA, 0.3);
        const Bytes big(60000, 0x55);
        std::string last = "never blocked";
        double waited = 0;
        for (int i = 0; i < 64 && last != "NetTimeout"; ++i) {
            const auto start = Clock::now();
            last = outcome_of(
                [&] { return std::string(socket.send_to("127.0.0.1", kPortB, big) ? "sent" : "?"); });
            waited = seconds_since(start);
        }
        return "last=" + last + "\nwaited_enough=" + (waited >= 0.25 ? "yes" : "no") + "\n";
    });
    if (outcomes.empty())
        GTEST_SKIP() << "network namespaces are not available here";
    EXPECT_EQ(outcomes.at("last"), "NetTimeout");
    EXPECT_EQ(outcomes.at("waited_enough"), "yes");
}

} // namespace
