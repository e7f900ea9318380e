// One refresh of the member list for 50 and for 1000 members (the most a reply keeps): both
// requests answered by a stand-in management port on loopback, the parsing, the neighbour lookup and
// the merge. CPU time is this thread's (the stand-in answers on a thread of its own); the
// parse-and-merge case leaves the sockets out.
#include "edge/EdgeManagement.h"
#include "edge/Members.h"

#include "support/FakeManagementPort.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kNow = 1797234730;

NeighbourMap neighbours(int members) {
    NeighbourMap map;
    for (int i = 1; i < members; i += 2)
        map.emplace(generated_member_mac(i), generated_member_address(i));
    return map;
}

void BM_RefreshMembers(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    FakeManagementPort port({{"edges", {generated_edges_reply(members)}},
                             {"supernodes", {management_fixture("supernodes.dgrams")}}});
    const NeighbourMap table = neighbours(members);
    for (auto _ : state) {
        const MembersRefresh refresh = refresh_members(
            port.port(), [&] { return table; }, kNow);
        if (refresh.members.size() != static_cast<std::size_t>(members) || refresh.incomplete)
            state.SkipWithError("not every member came back");
        benchmark::DoNotOptimize(refresh);
    }
}
BENCHMARK(BM_RefreshMembers)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ParseAndMergeMembers(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const std::vector<std::string> datagrams = generated_edges_reply(members);
    const NeighbourMap table = neighbours(members);
    for (auto _ : state) {
        mgmt::Collector collector({"1"});
        for (const std::string& datagram : datagrams)
            collector.add(datagram);
        auto merged = merge_members(collector.replies()[0].rows, [&] { return table; });
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_ParseAndMergeMembers)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
