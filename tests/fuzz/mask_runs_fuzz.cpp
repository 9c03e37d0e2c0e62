// Fuzz entry of the run finder, and the invariants it checks: the runs of
// an image decoded from the input, against a plain restatement of them, in
// well-formed batches, from a storage exactly as large as asked for and
// that may refuse to grow. The native tests run the same checks over
// random images.
#include "tests/fuzz/fuzz_entry.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_properties.h"

#include "launcher/mask_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
// pixels (its low two bits) and the batch storage's limit (the rest). The
// rest, repeated, gives the pixel bytes; values are folded so that many
// fall on either side of the threshold.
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

// The runs restated: each maximal stretch of opaque pixels of a row, rows
// top to bottom, left to right.
std::vector<maskruns::MaskRect> ReferenceRuns(const Image& image) {
    std::vector<maskruns::MaskRect> runs;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width;) {
            if (Transparent(image.At(x, y))) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < image.width && !Transparent(image.At(x, y)))
                ++x;
            runs.push_back({left, y, x, y + 1});
        }
    }
    return runs;
}

// Exactly as large as asked, so that a write past the batch is caught, and
// refusing to grow beyond a limit.
class ExactStorage final : public maskruns::BatchStorage {
public:
    explicit ExactStorage(std::size_t limit) : m_limit(limit) {}
    std::uint8_t* Resize(std::size_t bytes) override {
        if (bytes > m_limit)
            return nullptr;
        auto grown = std::make_unique<std::uint8_t[]>(bytes);
        if (m_size)
            std::memcpy(grown.get(), m_buffer.get(), std::min(m_size, bytes));
        m_buffer = std::move(grown);
        m_size = bytes;
        return m_buffer.get();
    }
    std::size_t Size() const { return m_size; }

private:
    std::size_t m_limit;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_size = 0;
};

// No limit, or room for a multiple of 50 runs (up to 3150: beyond a batch).
std::size_t StorageLimit(const std::uint8_t* data, std::size_t size) {
    const unsigned steps = size > 2 ? data[2] >> 2 : 0;
    return steps == 0 ? SIZE_MAX : maskruns::BufferBytes(50 * steps);
}

} // namespace

bool MaskRunsPropertiesHold(const std::uint8_t* data, std::size_t size) {
    const Image image = Decode(data, size);
    const std::vector<maskruns::MaskRect> expected = ReferenceRuns(image);
    std::vector<maskruns::MaskRect> emitted;
    std::vector<std::uint32_t> counts;
    bool ok = true;
    ExactStorage storage(StorageLimit(data, size));
    const bool completed = maskruns::EmitMaskRuns(
        {image.bytes.data(), image.width, image.height, image.stride}, storage,
        [&](const std::uint8_t* batch, std::size_t bytes) {
            const std::uint32_t count = maskruns::ReadCount(batch);
            counts.push_back(count);
            const std::size_t capacity = (bytes - 32) / 16;
            ok = ok && bytes == storage.Size() && bytes >= 32 && (bytes - 32) % 16 == 0 &&
                 capacity % 100 == 0 && capacity >= count && capacity <= 2000;
            if (!ok)
                return;
            maskruns::MaskRect bound = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
            for (std::uint32_t i = 0; i < count; ++i) {
                const maskruns::MaskRect r = maskruns::ReadRect(batch, i);
                bound = {std::min(bound.left, r.left), std::min(bound.top, r.top),
                         std::max(bound.right, r.right), std::max(bound.bottom, r.bottom)};
                emitted.push_back(r);
            }
            ok = ok && maskruns::ReadBound(batch) == bound;
        });
    TK_REQUIRE(ok);
    // The runs come out in order; a walk stopped for want of room has
    // handed over only whole batches.
    TK_REQUIRE(emitted.size() <= expected.size());
    TK_REQUIRE(std::equal(emitted.begin(), emitted.end(), expected.begin()));
    for (std::size_t i = 0; i + 1 < counts.size(); ++i)
        TK_REQUIRE(counts[i] == 2000);
    // It stops exactly when the largest batch needs more room than there is.
    const std::size_t largest = std::min<std::size_t>(expected.size(), 2000);
    const std::size_t room = std::max<std::size_t>(100, (largest + 99) / 100 * 100);
    TK_REQUIRE(completed == (maskruns::BufferBytes(static_cast<std::uint32_t>(room)) <=
                             StorageLimit(data, size)));
    if (completed) {
        TK_REQUIRE(emitted.size() == expected.size());
        TK_REQUIRE(!counts.empty() && counts.back() < 2000);
    } else {
        TK_REQUIRE(counts.empty() || counts.back() == 2000);
    }
    return true;
}

TK_FUZZ_ENTRY(MaskRunsPropertiesHold)
