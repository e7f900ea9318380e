// Cost of one more line of edge output after a run of 1 000 and of 200 000 lines, for the
// incremental rules and for the literal ones that re-read the whole run on every line. The run
// repeats a recorded connection (its address found, no unreachable reset), as a long session does.
#include "edge/EdgeOutput.h"

#include "support/EdgeFixtures.h"
#include "support/ReferenceOutputRules.h"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::string>& session_lines() {
    static const std::vector<std::string> lines = fixture_lines("connect-static.txt");
    return lines;
}

// Diagnostic lines go nowhere: writing them costs both the same.
std::ostream& nowhere() {
    static std::ostream stream(nullptr);
    return stream;
}

// after_each puts the run back to its prior length where the rules would keep what they were given.
template <typename Rules, typename AfterEach>
void measure_next_line(benchmark::State& state, Rules& rules, std::size_t prior, AfterEach after_each) {
    const auto& lines = session_lines();
    std::size_t next = prior;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules.on_line(lines[next % lines.size()]));
        after_each();
        ++next;
    }
    state.SetLabel(std::to_string(prior) + " prior lines");
}

void BM_IncrementalRules(benchmark::State& state) {
    const auto prior = static_cast<std::size_t>(state.range(0));
    EdgeOutputRules rules(nowhere());
    for (std::size_t i = 0; i < prior; ++i)
        rules.on_line(session_lines()[i % session_lines().size()]);
    measure_next_line(state, rules, prior, [] {});
}

void BM_ReferenceRules(benchmark::State& state) {
    const auto prior = static_cast<std::size_t>(state.range(0));
    ReferenceOutputRules rules(nowhere());
    for (std::size_t i = 0; i < prior; ++i)
        rules.append_without_rules(session_lines()[i % session_lines().size()]);
    const std::size_t length = rules.size();
    measure_next_line(state, rules, prior, [&] { rules.truncate(length); });
}

BENCHMARK(BM_IncrementalRules)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceRules)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

} // namespace
