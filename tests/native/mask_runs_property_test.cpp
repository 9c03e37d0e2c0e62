// The run finder's invariants over many random images, through the same
// checks that the fuzz target applies.
#include "tests/fuzz/fuzz_properties.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(MaskRunsPropertyTest, RandomImagesAreCoveredExactlyByWellFormedBatches) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> input(3 + random() % 4000);
        for (auto& b : input)
            b = static_cast<std::uint8_t>(random());
        // Some images wide and tall enough to need several batches.
        if (round % 4 == 0) {
            input[0] = 255;
            input[1] = 63;
        }
        ASSERT_TRUE(MaskRunsPropertiesHold(input.data(), input.size())) << "round " << round;
    }
}

TEST(MaskRunsPropertyTest, DegenerateInputsAreHandled) {
    const std::uint8_t bytes[] = {0, 0, 0, 17};
    for (std::size_t size = 0; size <= sizeof bytes; ++size)
        EXPECT_TRUE(MaskRunsPropertiesHold(bytes, size)) << "size " << size;
}

} // namespace
