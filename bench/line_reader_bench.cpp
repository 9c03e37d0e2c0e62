// The page engine's line reader taking many short lines that arrive
// together, as when the engine has written faster than the program reads:
// the time per byte stays flat as the arrival grows.
#include "engine-protocol/engine_protocol.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ShortLinesInOneArrival(benchmark::State& state) {
    const std::string line = "status 1 loading\n";
    std::string arrival;
    while (arrival.size() < static_cast<std::size_t>(state.range(0)))
        arrival += line;
    std::size_t lines = 0;
    for (auto _ : state) {
        engine::LineReader reader;
        reader.Append(arrival.data(), arrival.size());
        std::string taken;
        while (reader.Next(taken) == engine::LineReader::Result::kLine)
            ++lines;
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * arrival.size()));
}
BENCHMARK(BM_ShortLinesInOneArrival)->Arg(128 << 10)->Arg(512 << 10)->Arg(2 << 20);

} // namespace

BENCHMARK_MAIN();
