// Cost of one more line of edge output after a run of 1 000 and of 200 000 lines, for the
// incremental rules and for the literal ones that re-read the whole run on every line. The run
// repeats a recorded connection (its address found, no unreachable reset), as a long session does.
#include "edge/EdgeOutput.h"
#include "edge/EdgeRunner.h"

#include "support/EdgeFixtures.h"
#include "support/ReferenceOutputRules.h"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::string>& session_lines() {
    static const std::vector<std::string> lines = fixture_lines("connect-static.txt");
    return lines;
}

// Diagnostic lines go nowhere: writing them costs both the same.
void nowhere(std::string_view) {}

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
    EdgeOutputRules rules(nowhere);
    for (std::size_t i = 0; i < prior; ++i)
        rules.on_line(session_lines()[i % session_lines().size()]);
    measure_next_line(state, rules, prior, [] {});
}

void BM_ReferenceRules(benchmark::State& state) {
    const auto prior = static_cast<std::size_t>(state.range(0));
    ReferenceOutputRules rules(nowhere);
    for (std::size_t i = 0; i < prior; ++i)
        rules.append_without_rules(session_lines()[i % session_lines().size()]);
    const std::size_t length = rules.size();
    measure_next_line(state, rules, prior, [&] { rules.truncate(length); });
}

BENCHMARK(BM_IncrementalRules)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceRules)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// Hostile output: one line of the given size made of a repeated phrase, through fresh rules. Each
// "device IP:" opens an address candidate that never finds its mask, and each "[" a tag that never
// closes; both must cost in proportion to the line.
void hostile_line(benchmark::State& state, std::string_view phrase) {
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += phrase;
    for (auto _ : state) {
        EdgeOutputRules rules(nowhere);
        benchmark::DoNotOptimize(rules.on_line(line));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_HostileDeviceIpLine(benchmark::State& state) {
    hostile_line(state, "device IP:");
}

void BM_HostileBracketLine(benchmark::State& state) {
    hostile_line(state, "20/Mar/2000 10:11:12 [[[[[[[[");
}

BENCHMARK(BM_HostileDeviceIpLine)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileBracketLine)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The reader's splitting of output that never sends a line feed, in the pipe's 4 KB reads.
void BM_SplitterWithoutLineFeed(benchmark::State& state) {
    const std::string piece(4096, 'x');
    const auto reads = static_cast<std::size_t>(state.range(0)) / piece.size();
    for (auto _ : state) {
        OutputLineSplitter splitter;
        std::size_t delivered = 0;
        const auto count = [&](std::string_view line) { delivered += line.size(); };
        for (std::size_t i = 0; i < reads; ++i)
            splitter.feed(piece, count);
        splitter.finish(count);
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reads * piece.size()));
}

BENCHMARK(BM_SplitterWithoutLineFeed)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace
