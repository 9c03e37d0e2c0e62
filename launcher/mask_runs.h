// Finds the horizontal runs of opaque pixels in a 32-bit mask image and cuts
// them into batches laid out as the platform's rectangle region data, so
// that each batch can be turned into a region in one call. Free of any
// platform header: the pixels and the batch buffer are plain memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace maskruns {

// Layout of a batch: a 32-byte header followed by 16-byte rectangles, every
// field a little-endian 32-bit integer.
constexpr std::uint32_t kHeaderBytes = 32;
constexpr std::uint32_t kRectBytes = 16;
constexpr std::uint32_t kRectanglesType = 1;
constexpr std::uint32_t kInitialCapacity = 100;
constexpr std::uint32_t kCapacityStep = 100;
// Region constructors slow down sharply with very long rectangle lists, so
// a batch is closed at this many rectangles and the batches are merged.
constexpr std::uint32_t kBatchLimit = 2000;
// A pixel whose red, green and blue are all at most this is transparent.
constexpr std::uint8_t kBlackTolerance = 16;
// Bounding rectangle of an empty batch.
constexpr std::int32_t kBoundResetLow = 0x7FFFFFFF;

constexpr std::size_t BufferBytes(std::uint32_t capacity) {
    return kHeaderBytes + std::size_t{kRectBytes} * capacity;
}

// 4 bytes a pixel: blue, green, red, unused. Rows are `stride` bytes apart
// and stored bottom-up: image row y lives at row index height - 1 - y.
struct MaskPixels {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

struct MaskRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    friend bool operator==(const MaskRect&, const MaskRect&) = default;
};

// Memory for the batch being filled. The caller decides where it lives.
class BatchStorage {
public:
    virtual ~BatchStorage() = default;
    // Makes the buffer `bytes` long, keeping what it held; null when that
    // cannot be done (the old buffer then stays valid and owned by the
    // storage).
    virtual std::uint8_t* Resize(std::size_t bytes) = 0;
};

// Batch storage in ordinary memory, for callers that need no particular
// allocator.
class VectorBatchStorage : public BatchStorage {
public:
    std::uint8_t* Resize(std::size_t bytes) override {
        m_buffer.resize(bytes);
        return m_buffer.data();
    }

private:
    std::vector<std::uint8_t> m_buffer;
};

// Receives each closed batch: the whole buffer (header, rectangles in use
// and the unused rest of the capacity) and its length in bytes.
using BatchSink = std::function<void(const std::uint8_t* batch, std::size_t bytes)>;

inline bool IsOpaque(const std::uint8_t* pixel) {
    return pixel[0] > kBlackTolerance || pixel[1] > kBlackTolerance || pixel[2] > kBlackTolerance;
}

// Emits every run of `pixels`, top row first and left to right, in batches
// of at most kBatchLimit; the last batch is emitted even when empty.
// Returns false when the storage could not provide memory. That can only
// happen before the first batch is emitted: the buffer grows only while the
// first batch fills and keeps its capacity for the batches after it, so a
// failure never leaves the caller with part of the runs.
bool EmitMaskRuns(const MaskPixels& pixels, BatchStorage& storage, const BatchSink& sink);

// Reading a batch back, for whoever needs to look into one.
std::uint32_t ReadCount(const std::uint8_t* batch);
MaskRect ReadBound(const std::uint8_t* batch);
MaskRect ReadRect(const std::uint8_t* batch, std::uint32_t index);

} // namespace maskruns
