// The run finder and batcher behind the launcher's outline.
#include "launcher/mask_runs.h"
#include "tests/native/mask_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using maskruns::MaskRect;
using masktest::FindRuns;
using masktest::MaskImage;

namespace {

constexpr MaskRect kResetBound = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};

// A w x h image with one isolated opaque pixel at every even column of
// every row: exactly ceil(w / 2) runs a row.
MaskImage Dotted(int width, int height) {
    MaskImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2)
            image.Set(x, y, {255, 255, 255});
    return image;
}

TEST(MaskRunsTest, FourByThreeExampleGivesItsRectanglesInRowOrder) {
    const auto result = FindRuns(MaskImage::FromRows({"TOOT", "OOOO", "OTOT"}));
    ASSERT_TRUE(result.completed);
    ASSERT_EQ(result.batches.size(), 1u);
    const auto& batch = result.batches[0];
    EXPECT_EQ(batch.headerSize, 32u);
    EXPECT_EQ(batch.type, 1u);
    EXPECT_EQ(batch.count, 4u);
    EXPECT_EQ(batch.sizeHint, 0u);
    EXPECT_EQ(batch.bound, (MaskRect{0, 0, 4, 3}));
    EXPECT_EQ(batch.rects,
              (std::vector<MaskRect>{{1, 0, 3, 1}, {0, 1, 4, 2}, {0, 2, 1, 3}, {2, 2, 3, 3}}));
    // The whole buffer is handed over, not only the rectangles in use.
    EXPECT_EQ(batch.bytes, 32u + 16u * 100u);
}

struct PixelCase {
    masktest::Rgb colour;
    bool opaque;
};

class MaskRunsThresholdTest : public testing::TestWithParam<PixelCase> {};

TEST_P(MaskRunsThresholdTest, PixelIsOpaqueOnlyWhenSomeChannelExceedsSixteen) {
    MaskImage image(1, 1);
    image.Set(0, 0, GetParam().colour);
    const auto result = FindRuns(image);
    ASSERT_EQ(result.batches.size(), 1u);
    EXPECT_EQ(result.batches[0].count, GetParam().opaque ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Channels, MaskRunsThresholdTest,
                         testing::Values(PixelCase{{16, 16, 16}, false},
                                         PixelCase{{0, 0, 0}, false}, PixelCase{{17, 0, 0}, true},
                                         PixelCase{{0, 17, 0}, true}, PixelCase{{0, 0, 17}, true},
                                         PixelCase{{16, 0, 16}, false}));

TEST(MaskRunsTest, RunReachingTheRightEdgeEndsAtTheWidth) {
    const auto result = FindRuns(MaskImage::FromRows({"TTOOO", "TTTTO"}));
    ASSERT_EQ(result.batches.size(), 1u);
    EXPECT_EQ(result.batches[0].rects, (std::vector<MaskRect>{{2, 0, 5, 1}, {4, 1, 5, 2}}));
}

TEST(MaskRunsTest, ExactlyTwoThousandRunsCloseOneFullBatchThenAnEmptyOne) {
    const auto result = FindRuns(Dotted(100, 40)); // 50 runs a row
    ASSERT_EQ(result.batches.size(), 2u);
    EXPECT_EQ(result.batches[0].count, 2000u);
    EXPECT_EQ(result.batches[0].bound, (MaskRect{0, 0, 99, 40}));
    EXPECT_EQ(result.batches[1].count, 0u);
    EXPECT_EQ(result.batches[1].bound, kResetBound);
    // The capacity reached for the first batch is kept for the next one.
    EXPECT_EQ(result.batches[1].bytes, 32u + 16u * 2000u);
}

TEST(MaskRunsTest, TwoThousandAndOneRunsCloseAFullBatchThenOneOfOne) {
    MaskImage image = Dotted(100, 41);
    // Row 40 keeps only its first run.
    for (int x = 2; x < 100; x += 2)
        image.Set(x, 40, {0, 0, 0});
    const auto result = FindRuns(image);
    ASSERT_EQ(result.batches.size(), 2u);
    EXPECT_EQ(result.batches[0].count, 2000u);
    EXPECT_EQ(result.batches[1].count, 1u);
    EXPECT_EQ(result.batches[1].rects[0], (MaskRect{0, 40, 1, 41}));
    EXPECT_EQ(result.batches[1].bound, (MaskRect{0, 40, 1, 41}));
}

TEST(MaskRunsTest, BufferGrowsInStepsOfOneHundredRectangles) {
    masktest::VectorStorage storage;
    FindRuns(Dotted(100, 5), storage); // 250 runs
    EXPECT_EQ(storage.m_sizes, (std::vector<std::size_t>{1632, 3232, 4832}));
}

TEST(MaskRunsTest, AllTransparentImageGivesOneEmptyBatch) {
    const auto result = FindRuns(MaskImage(7, 5));
    ASSERT_EQ(result.batches.size(), 1u);
    EXPECT_EQ(result.batches[0].count, 0u);
    EXPECT_EQ(result.batches[0].bound, kResetBound);
}

TEST(MaskRunsTest, AllOpaqueImageGivesOneFullWidthRectanglePerRowInBatches) {
    const auto result = FindRuns(MaskImage(3, 2500, {255, 255, 255}));
    ASSERT_EQ(result.batches.size(), 2u);
    EXPECT_EQ(result.batches[0].count, 2000u);
    EXPECT_EQ(result.batches[1].count, 500u);
    EXPECT_EQ(result.batches[1].rects.front(), (MaskRect{0, 2000, 3, 2001}));
    EXPECT_EQ(result.batches[1].rects.back(), (MaskRect{0, 2499, 3, 2500}));
    EXPECT_EQ(result.batches[1].bound, (MaskRect{0, 2000, 3, 2500}));
}

TEST(MaskRunsTest, RowsAreReadBottomUpWithTheGivenStride) {
    // Two rows of one pixel each, padded to a stride of 12 bytes; the top
    // image row is the second stored row.
    const std::vector<std::uint8_t> bytes = {0,   0,   0,   0, 9, 9, 9, 9, 9, 9, 9, 9,
                                             255, 255, 255, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    masktest::VectorStorage storage;
    std::vector<MaskRect> rects;
    maskruns::EmitMaskRuns({bytes.data(), 1, 2, 12}, storage,
                           [&](const std::uint8_t* data, std::size_t) {
                               for (std::uint32_t i = 0; i < maskruns::ReadCount(data); ++i)
                                   rects.push_back(maskruns::ReadRect(data, i));
                           });
    EXPECT_EQ(rects, (std::vector<MaskRect>{{0, 0, 1, 1}}));
}

class FailingStorage : public maskruns::BatchStorage {
public:
    explicit FailingStorage(int allowed) : m_allowed(allowed) {}
    std::uint8_t* Resize(std::size_t bytes) override {
        if (m_allowed-- <= 0)
            return nullptr;
        m_buffer.resize(bytes);
        return m_buffer.data();
    }

private:
    int m_allowed;
    std::vector<std::uint8_t> m_buffer;
};

TEST(MaskRunsTest, GivesUpWhenTheFirstBufferCannotBeHad) {
    FailingStorage storage(0);
    const auto result = FindRuns(MaskImage(2, 2, {255, 255, 255}), storage);
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.batches.empty());
}

TEST(MaskRunsTest, GivesUpWithoutEmittingWhenTheBufferCannotGrow) {
    FailingStorage storage(5); // room for 100 .. 500 rectangles, then no more
    const auto result = FindRuns(Dotted(100, 20), storage); // 1000 runs
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.batches.empty());
}

// Whenever memory runs out, the caller is left with no batch at all, so it
// never has to undo part of an outline; with enough memory every run comes.
TEST(MaskRunsTest, RunningOutOfMemoryAnywhereLeavesNoBatchBehind) {
    const MaskImage image = Dotted(100, 50); // 2500 runs: two batches
    int failed = 0;
    for (int allowed = 0; allowed <= 25; ++allowed) {
        FailingStorage storage(allowed);
        const auto result = FindRuns(image, storage);
        if (!result.completed) {
            ++failed;
            EXPECT_TRUE(result.batches.empty()) << "allowed " << allowed;
            continue;
        }
        ASSERT_EQ(result.batches.size(), 2u) << "allowed " << allowed;
        EXPECT_EQ(result.batches[0].count + result.batches[1].count, 2500u);
    }
    // Both outcomes occurred: 20 resizes take the buffer to the batch limit.
    EXPECT_EQ(failed, 20);
}
} // namespace
