// What one NAT probe costs a server of each kind: datagrams sent (counter "datagrams") and the time
// to a verdict, against the in-process fake server on 127.0.0.1/127.0.0.2 with 0.25 s time-outs
// (the product waits 2 s, so the silent waits take eight times as long there; the datagram counts
// are the same). Bounds: 4 sends per transaction, 30 per probe, 12 time-outs per probe.
#include "diagnostics/stun.h"

#include "support/FakeStunServer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using fakestun::ClassicBehaviour;
using fakestun::Request;
using Change = ClassicBehaviour::Change;

const fakestun::Layout kLayout;
const host::Endpoint kNat = {"198.51.100.7", 1000};
const host::Endpoint kOtherPort = {"198.51.100.7", 1001};

fakestun::Script silent() {
    return [](const Request&) { return std::vector<fakestun::Reply>{}; };
}

fakestun::Script refusing_everything() {
    return [](const Request& r) {
        return std::vector<fakestun::Reply>{
            {r.socket, fakestun::message(fakestun::kBindingErrorResponse, r.transaction_id())}};
    };
}

// 100 responses to other transactions for every request, and never an answer.
fakestun::Script spraying() {
    return [](const Request& r) {
        fakestun::TransactionId other = r.transaction_id();
        other[0] ^= 0xFF;
        return std::vector<fakestun::Reply>(
            100, {r.socket, fakestun::message(fakestun::kBindingResponse, other,
                                              fakestun::address_attribute(fakestun::kMappedAddress, kNat))});
    };
}

void run_probe(benchmark::State& state, const fakestun::Script& script) {
    fakestun::FakeStunServer server(script, kLayout);
    stun::ProbeOptions options;
    options.local_port = 0;
    options.timeout_seconds = 0.25;
    options.fallback_servers = {};
    int datagrams = 0;
    std::string verdict;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        try {
            const stun::IpInfo info = stun::get_ip_info(kLayout.first_ip, kLayout.first_port, stop, options);
            datagrams += info.requests_sent;
            verdict = info.nat_type;
        } catch (const std::exception& error) {
            verdict = error.what();
        }
    }
    state.counters["datagrams"] = benchmark::Counter(datagrams, benchmark::Counter::kAvgIterations);
    state.SetLabel(verdict);
}

void BM_ClassicFullCone(benchmark::State& state) {
    run_probe(state, fakestun::classic({kNat, kNat}, kLayout));
}
void BM_ClassicSymmetric(benchmark::State& state) {
    run_probe(state, fakestun::classic({.test1 = kNat, .test1_changed = kOtherPort}, kLayout));
}
void BM_ClassicPortRestricted(benchmark::State& state) {
    run_probe(state, fakestun::classic({.test1 = kNat, .test1_changed = kNat}, kLayout));
}
void BM_Rfc5389IgnoresChange(benchmark::State& state) {
    run_probe(state, fakestun::classic({.test1 = kNat, .test2 = kNat, .change = Change::Ignored}, kLayout));
}
void BM_Rfc5389RefusesChange(benchmark::State& state) {
    run_probe(state, fakestun::classic({.test1 = kNat, .test2 = kNat, .change = Change::Refused}, kLayout));
}
void BM_Rfc5389NoChangedAddress(benchmark::State& state) {
    run_probe(state, fakestun::classic({.test1 = kNat, .sends_changed_address = false}, kLayout));
}
void BM_ErrorResponsesOnly(benchmark::State& state) {
    run_probe(state, refusing_everything());
}
void BM_SpraysOtherTransactions(benchmark::State& state) {
    run_probe(state, spraying());
}
void BM_Silent(benchmark::State& state) {
    run_probe(state, silent());
}

} // namespace

BENCHMARK(BM_ClassicFullCone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ClassicSymmetric)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClassicPortRestricted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Rfc5389IgnoresChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Rfc5389RefusesChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Rfc5389NoChangedAddress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ErrorResponsesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SpraysOtherTransactions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Silent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
