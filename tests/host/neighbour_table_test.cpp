// The neighbour table of the host layer against a real one: a veth pair in a private network
// namespace with entries added by hand, as edge's TAP device would have them after traffic.
#include "host/host.h"

#include "support/IsolatedNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string listed(const std::string& device) {
    auto table = host::neighbour_table(device);
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.ip < b.ip; });
    std::string text;
    for (const host::Neighbour& n : table)
        text += n.ip + "=" + n.mac + ";";
    return text;
}

TEST(NeighbourTable, ListsCompleteEntriesOfTheNamedDevice) {
    netns::Setup setup;
    setup.commands = {
        "ip link add lvtap0 type veth peer name lvother0",
        "ip link set lvtap0 up",
        "ip link set lvother0 up",
        "ip addr add 10.66.0.9/24 dev lvtap0",
        "ip addr add 10.77.0.9/24 dev lvother0",
        "ip neigh add 10.66.0.1 lladdr e2:9a:92:32:85:c4 dev lvtap0 nud permanent",
        "ip neigh add 10.66.0.2 lladdr be:4f:a2:42:e8:f5 dev lvtap0 nud reachable",
        // being resolved: no hardware address yet
        "ip neigh add 10.66.0.3 dev lvtap0 nud incomplete",
        "ip neigh add 10.77.0.1 lladdr 22:f9:98:8b:99:bc dev lvother0 nud permanent",
    };
    const netns::Outcome outcome = netns::run_isolated(
        setup, [] { return listed("lvtap0") + "|" + listed("") + "|" + listed("nosuchdevice"); });
    if (outcome.status == netns::Outcome::Status::Unavailable)
        GTEST_SKIP() << "network namespaces are not available here: " << outcome.output;
    ASSERT_EQ(outcome.status, netns::Outcome::Status::Ran) << outcome.output;
    EXPECT_EQ(outcome.output, "10.66.0.1=E2:9A:92:32:85:C4;10.66.0.2=BE:4F:A2:42:E8:F5;|"
                              "10.66.0.1=E2:9A:92:32:85:C4;10.66.0.2=BE:4F:A2:42:E8:F5;"
                              "10.77.0.1=22:F9:98:8B:99:BC;|");
}

} // namespace
