// Builds bottom-up 32-bit mask images for the run finder from readable
// top-down descriptions, and collects the batches it emits.
#pragma once

#include "launcher/mask_runs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace masktest {

// Named in the usual order; the image itself stores blue first.
struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

class MaskImage {
public:
    // m_bytes is sized from m_stride, so m_stride must stay declared before it: members are
    // initialised in declaration order. Filling goes through Set so that each pixel also gets its
    // noisy fourth byte.
    MaskImage(int width, int height, Rgb fill = {0, 0, 0})
        : m_width(width), m_height(height), m_stride(4 * static_cast<std::size_t>(width)),
          m_bytes(m_stride * static_cast<std::size_t>(height)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Set(x, y, fill);
    }

    // Rows top to bottom, 'O' opaque (white) and 'T' transparent (black).
    static MaskImage FromRows(const std::vector<std::string>& rows) {
        // The first row sets the width, so there must be at least one row and no later row may be
        // shorter.
        MaskImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        for (int y = 0; y < image.m_height; ++y)
            for (int x = 0; x < image.m_width; ++x)
                if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'O')
                    image.Set(x, y, {255, 255, 255});
        return image;
    }

    // Row 0 is the top for callers but is stored last. In an image 4 wide and 3 high the stride is
    // 16, so pixel (1, 0) starts at byte 16 x 2 + 4 = 36. The coordinates must lie inside the
    // image.
    void Set(int x, int y, Rgb colour) {
        std::uint8_t* pixel = &m_bytes[m_stride * static_cast<std::size_t>(m_height - 1 - y) +
                                       4 * static_cast<std::size_t>(x)];
        pixel[0] = colour.blue;
        pixel[1] = colour.green;
        pixel[2] = colour.red;
        // The fourth byte carries no meaning; make it noisy to prove that.
        pixel[3] = 0xA5;
    }

    // Points into m_bytes, so the image must outlive the use of what is returned.
    maskruns::MaskPixels Pixels() const { return {m_bytes.data(), m_width, m_height, m_stride}; }

private:
    int m_width;
    int m_height;
    std::size_t m_stride;
    std::vector<std::uint8_t> m_bytes;
};

// Storage that records each size asked for, which lets a test check how the buffer grows.
class VectorStorage : public maskruns::BatchStorage {
public:
    std::uint8_t* Resize(std::size_t bytes) override {
        m_sizes.push_back(bytes);
        // Resizing a vector keeps the bytes already written but may move them, so the pointer
        // returned replaces any earlier one.
        m_buffer.resize(bytes);
        return m_buffer.data();
    }
    std::vector<std::size_t> m_sizes;

private:
    std::vector<std::uint8_t> m_buffer;
};

// A decoded copy of one emitted batch, which stays valid after the storage is reused. The byte
// count is that of the whole buffer handed over and can exceed what the rectangles need.
struct Batch {
    std::uint32_t headerSize;
    std::uint32_t type;
    std::uint32_t count;
    std::uint32_t sizeHint;
    maskruns::MaskRect bound;
    std::vector<maskruns::MaskRect> rects;
    std::size_t bytes;
};

// Puts four bytes together, lowest first, whatever the machine's own byte order or the alignment:
// 32, 0, 0, 0 gives 32 and 0, 1, 0, 0 gives 256.
inline std::uint32_t Field(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

// The header opens with four 4-byte fields at offsets 0, 4, 8 and 12. Only as many rectangles as
// the count field says are read; the rest of the buffer is spare room.
inline Batch Decode(const std::uint8_t* data, std::size_t bytes) {
    Batch batch{Field(data),
                Field(data + 4),
                Field(data + 8),
                Field(data + 12),
                maskruns::ReadBound(data),
                {},
                bytes};
    for (std::uint32_t i = 0; i < batch.count; ++i)
        batch.rects.push_back(maskruns::ReadRect(data, i));
    return batch;
}

struct Result {
    bool completed;
    std::vector<Batch> batches;
};

// Each batch is decoded inside the callback because the next one may overwrite the same buffer.
// The caller passes the storage in so that it can inspect it afterwards or make it fail.
inline Result FindRuns(const MaskImage& image, maskruns::BatchStorage& storage) {
    Result result{false, {}};
    result.completed = maskruns::EmitMaskRuns(image.Pixels(), storage,
                                              [&](const std::uint8_t* data, std::size_t bytes) {
                                                  result.batches.push_back(Decode(data, bytes));
                                              });
    return result;
}

// For tests that have no interest in the storage; it lives only for this call, which the copied
// batches allow.
inline Result FindRuns(const MaskImage& image) {
    VectorStorage storage;
    return FindRuns(image, storage);
}

} // namespace masktest
