/*
 * Scans a mask image row by row for opaque runs and packs each one, as a rectangle one pixel high,
 * into a buffer laid out as region data. EmitMaskRuns drives a Batcher, which grows the caller's
 * storage, tracks count and bound, and passes the buffer to the sink when a batch is full or the
 * scan ends. The Read functions decode the same offsets, so writer and readers must change
 * together.
 */
#include "mask_runs.h"

#include <algorithm>

namespace maskruns {

namespace {

// Region data is little-endian whatever the host; write it byte by byte.
void Store(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t Load(const std::uint8_t* at) {
    // Each byte is widened to unsigned before shifting; a plain byte promotes to int, where a
    // shift by 24 could reach the sign bit.
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

void StoreRect(std::uint8_t* at, const MaskRect& rect) {
    Store(at, static_cast<std::uint32_t>(rect.left));
    Store(at + 4, static_cast<std::uint32_t>(rect.top));
    Store(at + 8, static_cast<std::uint32_t>(rect.right));
    Store(at + 12, static_cast<std::uint32_t>(rect.bottom));
}

MaskRect LoadRect(const std::uint8_t* at) {
    return {static_cast<std::int32_t>(Load(at)), static_cast<std::int32_t>(Load(at + 4)),
            static_cast<std::int32_t>(Load(at + 8)), static_cast<std::int32_t>(Load(at + 12))};
}

// The low edges start at the maximum so that the first rectangle replaces them; the high edges can
// start at 0 because run coordinates are never negative.
constexpr MaskRect kResetBound = {kBoundResetLow, kBoundResetLow, 0, 0};

// The batch being filled. The header is written only when the batch is
// closed; until then count and bound live here.
class Batcher {
public:
    Batcher(BatchStorage& storage, const BatchSink& sink) : m_storage(storage), m_sink(sink) {}

    bool Start() {
        // Must succeed before Add or Close, which write through m_buffer unchecked. 100 rectangles
        // take 32 + 16 * 100 = 1632 bytes.
        m_buffer = m_storage.Resize(BufferBytes(kInitialCapacity));
        m_capacity = kInitialCapacity;
        return m_buffer != nullptr;
    }

    bool Add(const MaskRect& rect) {
        if (m_count == m_capacity && !Grow())
            return false;
        StoreRect(m_buffer + kHeaderBytes + std::size_t{kRectBytes} * m_count, rect);
        m_bound.left = std::min(m_bound.left, rect.left);
        m_bound.top = std::min(m_bound.top, rect.top);
        m_bound.right = std::max(m_bound.right, rect.right);
        m_bound.bottom = std::max(m_bound.bottom, rect.bottom);
        // Closing at once means exactly 2000 runs give one full batch and then an empty one from
        // the final Close.
        if (++m_count == kBatchLimit)
            Close();
        return true;
    }

    // Hands the batch over and starts the next one in the same buffer; the
    // capacity stays, since the next batch is likely as large.
    void Close() {
        Store(m_buffer, kHeaderBytes);
        Store(m_buffer + 4, kRectanglesType);
        Store(m_buffer + 8, m_count);
        Store(m_buffer + 12, 0);
        StoreRect(m_buffer + 16, m_bound);
        // The sink must finish with the bytes before returning, as the next batch overwrites them.
        m_sink(m_buffer, BufferBytes(m_capacity));
        m_count = 0;
        m_bound = kResetBound;
    }

private:
    bool Grow() {
        std::uint8_t* grown = m_storage.Resize(BufferBytes(m_capacity + kCapacityStep));
        if (!grown)
            return false;
        // Growing may move the block, so the old pointer is replaced; capacity changes only after
        // success.
        m_buffer = grown;
        m_capacity += kCapacityStep;
        return true;
    }

    BatchStorage& m_storage;
    const BatchSink& m_sink;
    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_count = 0;
    MaskRect m_bound = kResetBound;
};

} // namespace

bool EmitMaskRuns(const MaskPixels& pixels, BatchStorage& storage, const BatchSink& sink) {
    Batcher batcher(storage, sink);
    if (!batcher.Start())
        return false;
    const int width = pixels.width;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row =
            pixels.bits + pixels.stride * static_cast<std::size_t>(pixels.height - 1 - y);
        int x = 0;
        while (x < width) {
            const int x0 = x;
            while (x < width && IsOpaque(row + 4 * static_cast<std::size_t>(x)))
                ++x;
            // Right and bottom are exclusive. In a row of width 6 with pixels 1, 2 and 5 opaque,
            // this adds {1, y, 3, y + 1} and {5, y, 6, y + 1}.
            if (x > x0 && !batcher.Add({x0, y, x, y + 1}))
                return false;
            // The pixel that ended the run is transparent: no run starts there.
            ++x;
        }
    }
    batcher.Close();
    return true;
}

std::uint32_t ReadCount(const std::uint8_t* batch) {
    return Load(batch + 8);
}

MaskRect ReadBound(const std::uint8_t* batch) {
    return LoadRect(batch + 16);
}

MaskRect ReadRect(const std::uint8_t* batch, std::uint32_t index) {
    return LoadRect(batch + kHeaderBytes + std::size_t{kRectBytes} * index);
}

} // namespace maskruns
