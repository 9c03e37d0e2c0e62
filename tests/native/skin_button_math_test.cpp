// The skinned button's colour, placement and icon-choice arithmetic.
#include "controls/skin_button_math.h"

#include <gtest/gtest.h>

using skinbutton::ItemRect;

namespace {

// Red goes into the low byte, as in a Windows COLORREF: Rgb(1, 2, 3) is 0x030201. Nothing is
// masked, so each channel must stay within 0 to 255.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | g << 8 | b << 16;
}

struct BrightenCase {
    std::uint32_t before;
    std::uint32_t after;
};

class BrightenedColorTest : public testing::TestWithParam<BrightenCase> {};

TEST_P(BrightenedColorTest, MovesAllChannelsByTheSameStepWithoutPassingWhite) {
    EXPECT_EQ(skinbutton::BrightenedColor(GetParam().before), GetParam().after);
}

// One step serves the three channels: 30, or less when the largest channel has less room below
// 255. Rgb(240, 100, 20) has 15 left, so it becomes 255, 115, 35; pure red has none left and stays
// as it is, even though its green and blue could rise.
INSTANTIATE_TEST_SUITE_P(Colours, BrightenedColorTest,
                         testing::Values(BrightenCase{Rgb(240, 100, 20), Rgb(255, 115, 35)},
                                         BrightenCase{Rgb(0, 0, 0), Rgb(30, 30, 30)},
                                         BrightenCase{Rgb(255, 255, 255), Rgb(255, 255, 255)},
                                         BrightenCase{Rgb(255, 0, 0), Rgb(255, 0, 0)},
                                         BrightenCase{Rgb(225, 10, 10), Rgb(255, 40, 40)},
                                         BrightenCase{Rgb(212, 208, 200), Rgb(242, 238, 230)},
                                         // The byte above blue never survives.
                                         BrightenCase{0xFF000000u | Rgb(1, 2, 3),
                                                      Rgb(31, 32, 33)}));

struct PlaceCase {
    ItemRect item;
    bool pressed;
    std::uint32_t width;
    std::uint32_t height;
    // Only left and top are centred; right and bottom stay the item's own. For {5, 7, 45, 27} and
    // a 10 by 10 icon, left is 5 + (40 - 10) / 2 = 20 and top is 7 + (20 - 10) / 2 = 12.
    ItemRect expected;
};

class PlacedImageTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlacedImageTest, CentresTheIconAndShiftsItWhilePressed) {
    const PlaceCase& c = GetParam();
    // The pressed rows move by one pixel on both axes, in line with the {1, 1} given here.
    EXPECT_EQ(skinbutton::PlacedImage(c.item, c.pressed, c.width, c.height, {1, 1}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlacedImageTest,
                         testing::Values(
                             // 31 wide with an icon recorded 30 wide: (31 - 30) / 2 is 0.
                             PlaceCase{{0, 0, 31, 29}, false, 30, 28, {0, 0, 31, 29}},
                             // Three wider than the button: -3 / 2 truncates to -1, not -2.
                             PlaceCase{{0, 0, 31, 29}, false, 34, 32, {-1, -1, 31, 29}},
                             PlaceCase{{0, 0, 44, 41}, false, 44, 40, {0, 0, 44, 41}},
                             PlaceCase{{0, 0, 40, 20}, false, 10, 10, {15, 5, 40, 20}},
                             PlaceCase{{5, 7, 45, 27}, false, 10, 10, {20, 12, 45, 27}},
                             // Pressing moves all four edges.
                             PlaceCase{{0, 0, 40, 20}, true, 10, 10, {16, 6, 41, 21}},
                             PlaceCase{{0, 0, 31, 29}, true, 34, 32, {0, 0, 32, 30}}));

struct ChoiceCase {
    bool pressed;
    bool hot;
    bool hasNormal;
    // 0 stands for the hot icon and 1 for the normal one. 1 is right only when the button is
    // neither pressed nor hot and has a normal icon; without one, 0 is the answer in every state.
    int expected;
};

class ChosenIconTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChosenIconTest, HotIconWhilePressedOrHotElseNormalWhenThereIsOne) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(skinbutton::ChosenIcon(c.pressed, c.hot, c.hasNormal), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, ChosenIconTest,
    testing::Values(ChoiceCase{false, false, true, 1}, ChoiceCase{false, true, true, 0},
                    ChoiceCase{true, false, true, 0}, ChoiceCase{true, true, true, 0},
                    ChoiceCase{false, false, false, 0}, ChoiceCase{false, true, false, 0},
                    ChoiceCase{true, false, false, 0}));

} // namespace
