// Winsock and the IP helper: ICMP echo, the STUN probe's UDP socket, the source-address query,
// the neighbour table, and the probe itself against an in-process STUN server.
// clang-format off
#include "host/host.h"
#include "host/windows_util.h"

#include "diagnostics/stun.h"

#include "support/FakeStunServer.h"
#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <iphlpapi.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <iostream>
// clang-format on

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(IcmpEcho, LoopbackAnswersAndBadNamesGiveNothing) {
    const std::optional<double> rtt = host::icmp_echo("127.0.0.1", 2.0);
    ASSERT_TRUE(rtt.has_value());
    EXPECT_GE(*rtt, 0.0);
    EXPECT_LT(*rtt, 2.0);
    EXPECT_EQ(host::icmp_echo("no-such-host.invalid", 1.0), std::nullopt);
    EXPECT_EQ(host::icmp_echo("", 1.0), std::nullopt);
}

// Whatever the table holds here, every entry is a complete IPv4 address and hardware address, and
// an adapter that does not exist has none.
TEST(NeighbourTable, EntriesAreWellFormedAndFilteredByAdapter) {
    for (const host::Neighbour& neighbour : host::neighbour_table("")) {
        EXPECT_EQ(neighbour.mac.size(), 17u) << neighbour.mac;
        EXPECT_EQ(std::count(neighbour.ip.begin(), neighbour.ip.end(), '.'), 3) << neighbour.ip;
    }
    EXPECT_TRUE(host::neighbour_table("no such adapter").empty());
}

struct AdapterNames {
    std::string connection; // "Ethernet"
    std::string guid;       // "{4D36E972-...}"
};

std::vector<AdapterNames> adapters() {
    ULONG size = 0;
    GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size);
    std::vector<unsigned char> buffer(size);
    std::vector<AdapterNames> names;
    if (size == 0 || GetAdaptersAddresses(AF_INET, 0, nullptr,
                                          reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size))
        return names;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next)
        names.push_back({host::win::narrow(adapter->FriendlyName), adapter->AdapterName});
    return names;
}

std::vector<std::string> entries(const std::vector<host::Neighbour>& table) {
    std::vector<std::string> found;
    for (const host::Neighbour& neighbour : table)
        found.push_back(neighbour.ip + " " + neighbour.mac);
    std::sort(found.begin(), found.end());
    return found;
}

// Edge's "-d" may hold the adapter's "{GUID}" instead of its connection name; the members view looks
// up the same neighbours either way, whatever the GUID's capitals.
TEST(NeighbourTable, AnAdapterNamedByItsGuidHasTheNeighboursOfItsName) {
    bool any = false;
    for (const AdapterNames& adapter : adapters()) {
        SCOPED_TRACE(adapter.connection + " " + adapter.guid);
        const std::vector<std::string> by_name = entries(host::neighbour_table(adapter.connection));
        std::string lower = adapter.guid;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(entries(host::neighbour_table(adapter.guid)), by_name);
        EXPECT_EQ(entries(host::neighbour_table(lower)), by_name);
        any = any || !by_name.empty();
    }
    if (!any)
        GTEST_SKIP() << "no adapter here has a neighbour with a known hardware address";
}

// Wine has no Icmp6SendEcho2, so there the IPv6 echo gives the failure result: nothing.
TEST(IcmpEcho, Ipv6Loopback) {
    const std::optional<double> rtt = host::icmp_echo("::1", 2.0);
    if (wintest::under_wine())
        EXPECT_EQ(rtt, std::nullopt);
    else
        EXPECT_TRUE(rtt.has_value());
}

TEST(IcmpEcho, ConcurrentEchoesEachGetAnAnswer) {
    std::vector<std::future<std::optional<double>>> echoes;
    for (int i = 0; i < 10; ++i)
        echoes.push_back(std::async(std::launch::async, [] { return host::icmp_echo("127.0.0.1", 3.0); }));
    for (auto& echo : echoes)
        EXPECT_TRUE(echo.get().has_value());
}

constexpr std::uint16_t kPortA = 45710;
constexpr std::uint16_t kPortB = 45711;

TEST(UdpSocket, DatagramsTravelWithTheirSender) {
    host::UdpSocket a, b;
    a.open("127.0.0.1", kPortA, 2.0);
    b.open("0.0.0.0", kPortB, 2.0);
    ASSERT_TRUE(a.send_to("127.0.0.1", kPortB, bytes("hello")));
    host::Endpoint sender;
    EXPECT_EQ(b.receive(2048, &sender), std::optional<std::vector<std::uint8_t>>(bytes("hello")));
    EXPECT_EQ(sender.address, "127.0.0.1");
    EXPECT_EQ(sender.port, kPortA);

    // A datagram longer than the buffer arrives cut to the buffer's size.
    ASSERT_TRUE(b.send_to("localhost", kPortA, bytes("0123456789abcdef")));
    EXPECT_EQ(a.receive(10), std::optional<std::vector<std::uint8_t>>(bytes("0123456789")));
}

TEST(UdpSocket, TimeOutsNamesAndFailures) {
    host::UdpSocket socket;
    socket.open("127.0.0.1", kPortA, 0.4);
    EXPECT_FALSE(socket.send_to("no-such-host.invalid", 3478, bytes("x")));

    // Nobody listens on kPortB: the receive still waits for its time-out instead of failing at once.
    ASSERT_TRUE(socket.send_to("127.0.0.1", kPortB, bytes("anyone?")));
    const auto start = Clock::now();
    EXPECT_EQ(socket.receive(2048), std::nullopt);
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_LT(Clock::now() - start, 5s);

    socket.close();
    EXPECT_THROW(socket.send_to("127.0.0.1", kPortB, bytes("x")), host::NetError);
    EXPECT_EQ(socket.receive(16), std::nullopt);
    EXPECT_THROW(socket.open("not an address", kPortA, 1.0), host::NetError);
}

TEST(LocalAddress, TowardLoopbackAndUnknownNames) {
    EXPECT_EQ(host::local_address_toward("127.0.0.1", 3478), std::optional<std::string>("127.0.0.1"));
    EXPECT_EQ(host::local_address_toward("no-such-host.invalid", 3478), std::nullopt);
}

// Whether a datagram from a socket bound to 127.0.0.2 is reported as coming from there. Windows
// does; wine reports 127.0.0.1, so there a probe cannot see that an answer came from the server's
// other address, and rightly takes it for a stray.
bool second_loopback_address_reported() {
    host::UdpSocket from;
    host::UdpSocket to;
    from.open("127.0.0.2", kPortA, 1.0);
    to.open("127.0.0.1", kPortB, 1.0);
    from.send_to("127.0.0.1", kPortB, bytes("x"));
    host::Endpoint sender;
    return to.receive(16, &sender) && sender.address == "127.0.0.2";
}

TEST(StunProbe, ClassifiesThroughWinsock) {
    const fakestun::Layout layout;
    const host::Endpoint nat{"198.51.100.7", 1000};
    const host::Endpoint own{"127.0.0.1", 54320};
    const bool second_address_seen = second_loopback_address_reported();
    const struct {
        const char* name;
        fakestun::ClassicBehaviour server;
        std::string nat_type;
        std::optional<std::string> ip;
        std::optional<int> port;
        bool answers_from_second_address;
    } cases[] = {
        // The answer to the change request comes from the other address and port.
        {"own address, change honoured", {own, own}, "Open Internet", "127.0.0.1", 54320, true},
        {"same mapping toward the changed address",
         {nat, std::nullopt, nat, host::Endpoint{nat.address, 3000}},
         "Restric NAT",
         nat.address,
         3000,
         true},
        {"change ignored",
         {.test1 = nat, .test2 = nat, .change = fakestun::ClassicBehaviour::Change::Ignored},
         "服务器不支持NAT类型检测",
         nat.address,
         1000,
         false},
        {"nothing answers", {}, "Blocked", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answers_from_second_address && !second_address_seen) {
            std::cout << "[  SKIPPED ] " << c.name
                      << ": senders on 127.0.0.2 are reported as 127.0.0.1 here\n";
            continue;
        }
        fakestun::FakeStunServer server(fakestun::classic(c.server, layout), layout);
        stun::ProbeOptions options;
        options.timeout_seconds = 0.25;
        options.fallback_servers = {};
        std::atomic<bool> stop{false};
        const stun::IpInfo info = stun::get_ip_info(layout.first_ip, layout.first_port, stop, options);
        EXPECT_EQ(info.nat_type, c.nat_type);
        EXPECT_EQ(info.external_ip, c.ip);
        EXPECT_EQ(info.external_port, c.port);
    }
}

} // namespace
