// One refresh of the member list for 50 members: both requests answered by a stand-in management
// port on loopback, the parsing, the neighbour lookup and the merge. CPU time is this thread's
// (the stand-in answers on a thread of its own); the parse-and-merge case leaves the sockets out.
#include "edge/EdgeManagement.h"
#include "edge/Members.h"

#include "support/FakeManagementPort.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kMembers = 50;
constexpr std::int64_t kNow = 1797234730;

std::string mac_of(int i) {
    char mac[18];
    std::snprintf(mac, sizeof(mac), "CA:FC:9F:BF:%02X:%02X", i / 256, i % 256);
    return mac;
}

// Half relayed with name and address, half direct without either, as edge reports them.
std::vector<std::string> edges_reply() {
    std::vector<std::string> datagrams = {R"({"_tag":"1","_type":"begin","cmd":"edges"})"};
    for (int i = 0; i < kMembers; ++i) {
        const bool relayed = i % 2 == 0;
        datagrams.push_back(
            std::string(R"({"_tag":"1","_type":"row","mode":")") + (relayed ? "pSp" : "p2p") +
            R"(","ip4addr":")" + (relayed ? "10.66.0." + std::to_string(i + 2) + "/24" : "") +
            R"(","purgeable":0,"local":0,"macaddr":")" + mac_of(i) + R"(","sockaddr":"192.0.2.)" +
            std::to_string(i + 2) + R"(:40780","desc":")" + (relayed ? "pc-" + std::to_string(i) : "") +
            "\",\"last_p2p\":0,\n\"last_sent_query\":1797234721,\n\"last_seen\":1797234726}\n");
    }
    datagrams.push_back(R"({"_tag":"1","_type":"end","cmd":"edges"})");
    return datagrams;
}

NeighbourMap neighbours() {
    NeighbourMap map;
    for (int i = 1; i < kMembers; i += 2)
        map.emplace(mac_of(i), "10.66.0." + std::to_string(i + 2));
    return map;
}

void BM_RefreshFiftyMembers(benchmark::State& state) {
    FakeManagementPort port(
        {{"edges", {edges_reply()}}, {"supernodes", {management_fixture("supernodes.dgrams")}}});
    const NeighbourMap table = neighbours();
    for (auto _ : state) {
        const MembersRefresh refresh = refresh_members(
            port.port(), [&] { return table; }, kNow);
        if (refresh.members.size() != kMembers)
            state.SkipWithError("not every member came back");
        benchmark::DoNotOptimize(refresh);
    }
}
BENCHMARK(BM_RefreshFiftyMembers)->Unit(benchmark::kMicrosecond);

void BM_ParseAndMergeFiftyMembers(benchmark::State& state) {
    const std::vector<std::string> datagrams = edges_reply();
    const NeighbourMap table = neighbours();
    for (auto _ : state) {
        mgmt::Collector collector({"1"});
        for (const std::string& datagram : datagrams)
            collector.add(datagram);
        auto members = merge_members(collector.replies()[0].rows, [&] { return table; });
        benchmark::DoNotOptimize(members);
    }
}
BENCHMARK(BM_ParseAndMergeFiftyMembers)->Unit(benchmark::kMicrosecond);

} // namespace
