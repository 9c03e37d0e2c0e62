// The run finder on the launcher's mask against the floor of one plain
// read of the same pixels.
#include "launcher/mask_runs.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Mask32 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

// Joins four bytes with the lowest first, as BMP headers store their numbers: C7 04 00 00 gives
// 0x4C7, 1223. `at + 3` must lie inside `b`, since nothing checks it.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// The 1-bit mask expanded through its palette into bottom-up BGRX rows,
// the form the platform's copy hands to the run finder.
const Mask32& LauncherMask() {
    // Built on the first call and kept. Both benchmarks call this ahead of their timed loop, so
    // reading and expanding the file is not measured.
    static const Mask32 mask = [] {
        std::ifstream in(TK_ART_DIR "/launcher_mask.bmp", std::ios::binary);
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        Mask32 m;
        m.width = static_cast<int>(U32(file, 18));
        m.height = static_cast<int>(U32(file, 22));
        // The palette follows the 14-byte file header and the info header, whose size stands at
        // offset 14: a 40-byte one puts the palette at 54.
        const std::size_t palette = 14 + U32(file, 14);
        const std::size_t pixels = U32(file, 10);
        // Rows of the file are padded to whole 32-bit words: 33 pixels take (33 + 31) / 32 * 4 = 8
        // bytes.
        const std::size_t stride = (static_cast<std::size_t>(m.width) + 31) / 32 * 4;
        m.bytes.resize(4 * static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height));
        for (int row = 0; row < m.height; ++row)
            for (int x = 0; x < m.width; ++x) {
                // The leftmost pixel is a byte's highest bit: x = 10 reads byte 1 of its row,
                // shifted right by 5.
                const int index = (file[pixels + stride * static_cast<std::size_t>(row) +
                                        static_cast<std::size_t>(x / 8)] >>
                                   (7 - x % 8)) &
                                  1;
                std::uint8_t* out = &m.bytes[4 * (static_cast<std::size_t>(row) *
                                                      static_cast<std::size_t>(m.width) +
                                                  static_cast<std::size_t>(x))];
                // Palette entries are four bytes apart, blue first. Only three are copied, so the
                // fourth byte of each pixel keeps the zero `resize` gave it.
                for (int c = 0; c < 3; ++c)
                    out[c] = file[palette + 4 * static_cast<std::size_t>(index) +
                                  static_cast<std::size_t>(c)];
            }
        return m;
    }();
    return mask;
}

void BM_MaskRunsOnLauncherMask(benchmark::State& state) {
    const Mask32& mask = LauncherMask();
    std::size_t batches = 0;
    const maskruns::BatchSink sink = [&](const std::uint8_t*, std::size_t) { ++batches; };
    for (auto _ : state) {
        // Made anew in each iteration, so setting it up counts in the measured time.
        maskruns::VectorBatchStorage storage;
        maskruns::EmitMaskRuns(
            {mask.bytes.data(), mask.width, mask.height, 4 * static_cast<std::size_t>(mask.width)},
            storage, sink);
        benchmark::DoNotOptimize(batches);
    }
}
BENCHMARK(BM_MaskRunsOnLauncherMask);

// One pass that looks at every pixel's three channels once.
void BM_PlainReadOfLauncherMask(benchmark::State& state) {
    const Mask32& mask = LauncherMask();
    for (auto _ : state) {
        std::uint32_t opaque = 0;
        const std::uint8_t* p = mask.bytes.data();
        const std::uint8_t* end = p + mask.bytes.size();
        // The comparisons are joined with `|`, not `||`, so all three channels are read whatever
        // the first one holds. The buffer holds four bytes per pixel, so `p` meets `end` exactly.
        for (; p != end; p += 4)
            opaque += (p[0] > 16) | (p[1] > 16) | (p[2] > 16);
        benchmark::DoNotOptimize(opaque);
    }
}
BENCHMARK(BM_PlainReadOfLauncherMask);

} // namespace

BENCHMARK_MAIN();
