// Fuzz entry of the run finder, and the invariants it checks. Built as a
// fuzzer when clang's libFuzzer is at hand; the native tests link the same
// checks and run them over random images.
#include "tests/fuzz/fuzz_entry.h"
#include "tests/fuzz/fuzz_properties.h"

#include "launcher/mask_runs.h"

#include <algorithm>
#include <vector>

namespace {

// The transparency rule restated independently of the code under test.
bool Transparent(const std::uint8_t* p) {
    return p[0] <= 16 && p[1] <= 16 && p[2] <= 16;
}

struct Image {
    int width;
    int height;
    std::size_t stride;
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* At(int x, int y) const {
        return &bytes[stride * static_cast<std::size_t>(height - 1 - y) +
                      4 * static_cast<std::size_t>(x)];
    }
};

// First byte: width 1..256; second: height 1..64; third: row padding in
// pixels. The rest, repeated, gives the pixel bytes; values are folded so
// that many fall on either side of the threshold.
Image Decode(const std::uint8_t* data, std::size_t size) {
    Image image{1 + (size > 0 ? data[0] : 0), 1 + (size > 1 ? data[1] % 64 : 0), 0, {}};
    const std::size_t padding = size > 2 ? data[2] % 4 : 0;
    image.stride = 4 * (static_cast<std::size_t>(image.width) + padding);
    image.bytes.resize(image.stride * static_cast<std::size_t>(image.height));
    const std::size_t rest = size > 3 ? size - 3 : 0;
    for (std::size_t i = 0; i < image.bytes.size(); ++i) {
        const std::uint8_t b = rest ? data[3 + i % rest] : 0;
        image.bytes[i] = b < 128 ? static_cast<std::uint8_t>(b % 20) : b;
    }
    return image;
}

} // namespace

bool MaskRunsPropertiesHold(const std::uint8_t* data, std::size_t size) {
    const Image image = Decode(data, size);
    std::vector<int> cover(static_cast<std::size_t>(image.width * image.height), 0);
    std::vector<std::uint32_t> counts;
    bool ok = true;
    maskruns::MaskRect previous = {0, -1, 0, 0};
    maskruns::VectorBatchStorage storage;
    const bool completed = maskruns::EmitMaskRuns(
        {image.bytes.data(), image.width, image.height, image.stride}, storage,
        [&](const std::uint8_t* batch, std::size_t bytes) {
            const std::uint32_t count = maskruns::ReadCount(batch);
            counts.push_back(count);
            const std::size_t capacity = (bytes - 32) / 16;
            ok = ok && bytes >= 32 && (bytes - 32) % 16 == 0 && capacity % 100 == 0 &&
                 capacity >= count && capacity <= 2000;
            maskruns::MaskRect bound = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
            for (std::uint32_t i = 0; i < count; ++i) {
                const maskruns::MaskRect r = maskruns::ReadRect(batch, i);
                ok = ok && r.left >= 0 && r.left < r.right && r.right <= image.width &&
                     r.top >= 0 && r.top < image.height && r.bottom == r.top + 1;
                if (!ok)
                    return;
                // Row order, left to right, and maximal runs.
                ok = ok &&
                     (r.top > previous.top || (r.top == previous.top && r.left > previous.right));
                ok = ok && (r.left == 0 || Transparent(image.At(r.left - 1, r.top)));
                ok = ok && (r.right == image.width || Transparent(image.At(r.right, r.top)));
                for (int x = r.left; x < r.right; ++x)
                    ++cover[static_cast<std::size_t>(r.top * image.width + x)];
                bound = {std::min(bound.left, r.left), std::min(bound.top, r.top),
                         std::max(bound.right, r.right), std::max(bound.bottom, r.bottom)};
                previous = r;
            }
            ok = ok && maskruns::ReadBound(batch) == bound;
        });
    ok = ok && completed && !counts.empty() && counts.back() < 2000;
    for (std::size_t i = 0; ok && i + 1 < counts.size(); ++i)
        ok = counts[i] == 2000;
    for (int y = 0; ok && y < image.height; ++y)
        for (int x = 0; ok && x < image.width; ++x)
            ok = cover[static_cast<std::size_t>(y * image.width + x)] ==
                 (Transparent(image.At(x, y)) ? 0 : 1);
    return ok;
}

TK_FUZZ_ENTRY(MaskRunsPropertiesHold)
