// The cache purge over 10,000 entries of an in-memory cache: time per run
// and how many buffers it allocates.
#include "browser/cache_walk.h"
#include "tests/native/fake_url_cache.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kEntries = 10000;

// Pages, one cookie in ten, and a few entries whose records outgrow the
// buffer, each larger than the one before.
std::vector<fakecache::Entry> MixedCache() {
    std::vector<fakecache::Entry> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        fakecache::Entry e;
        e.url = "http://game.test/asset/" + std::to_string(i);
        e.type = i % 10 == 0 ? cachewalk::kCookieEntryBit : 0u;
        if (i % 2500 == 1250)
            e.needed = 4096 + static_cast<std::uint32_t>(i);
        entries.push_back(std::move(e));
    }
    return entries;
}

void BM_PurgeTenThousandEntries(benchmark::State& state) {
    const std::vector<fakecache::Entry> entries = MixedCache();
    std::size_t allocations = 0;
    std::size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fakecache::CountingAllocator allocator;
        fakecache::FakeUrlCache cache(entries, allocator, false);
        state.ResumeTiming();

        benchmark::DoNotOptimize(cachewalk::PurgeNonCookieEntries(cache, allocator));

        state.PauseTiming();
        allocations = allocator.sizes.size();
        left = cache.stored.size();
        state.ResumeTiming();
    }
    state.counters["entries"] = kEntries;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["left"] = static_cast<double>(left);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PurgeTenThousandEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
