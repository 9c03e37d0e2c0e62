// The game window's arithmetic: where it opens for a work area, where the
// anchored buttons go, the maximised limit and the page's place.
#include "game/game_layout.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

using gamelayout::Edges;
using gamelayout::Place;

// The ends of the 32-bit coordinate range, where a plain sum or difference would overflow.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct InitialCase {
    const char* name;
    Edges workArea;
    Place expected;
};

class InitialPlaceTest : public testing::TestWithParam<InitialCase> {};

// FullHd traced: the width is 3 x 1920 / 4 = 1440 and the height 1440 x 0.65 = 936. Half of what
// is left over on each axis gives the offsets, (1920 - 1440) / 2 = 240 and (1040 - 936) / 2 = 52.
TEST_P(InitialPlaceTest, OpensAtThreeQuartersOfTheWorkAreaWidth) {
    EXPECT_EQ(gamelayout::InitialPlace(GetParam().workArea), GetParam().expected);
}

// TaskbarLeft has a work area 1860 wide, so the width is 1395 and x is 465 / 2 = 232, without the
// area's own 60 added. WholeRange is 2^32 - 1 wide, which is first held to 2147483647; three
// quarters of that is 1610612735, and half the remainder is 268435456. An inverted area gives an
// empty place, not negative sizes.
INSTANTIATE_TEST_SUITE_P(
    WorkAreas, InitialPlaceTest,
    testing::Values(InitialCase{"FullHd", {0, 0, 1920, 1040}, {240, 52, 1440, 936}},
                    // 3 x 1366 / 4 = 1024.5 and 1024 x 0.65 = 665.6 both truncate.
                    InitialCase{"Truncating", {0, 0, 1366, 728}, {171, 31, 1024, 665}},
                    // A taskbar on the left: offsets still count from the screen origin.
                    InitialCase{"TaskbarLeft", {60, 0, 1920, 1080}, {232, 87, 1395, 906}},
                    InitialCase{"TaskbarTop", {0, 40, 1920, 1080}, {240, 52, 1440, 936}},
                    // 3 x 1023 / 4 = 767.25; 767 x 0.65 = 498.55; (1023 - 767) / 2 = 128;
                    // (701 - 498) / 2 = 101.5.
                    InitialCase{"OddSizes", {0, 0, 1023, 701}, {128, 101, 767, 498}},
                    // Three times the width leaves 32 bits; the window may be
                    // taller than the area and start above it.
                    InitialCase{"FarWide",
                                {0, 0, 1000000000, 1000},
                                {125000000, -243749500, 750000000, 487500000}},
                    // The whole coordinate range is held to the largest width.
                    InitialCase{"WholeRange",
                                {kMin, kMin, kMax, kMax},
                                {268435456, 550292685, 1610612735, 1046898277}},
                    InitialCase{"Inverted", {100, 100, 0, 0}, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<InitialCase>& info) { return std::string(info.param.name); });

struct ButtonCase {
    int id;
    // The expected place when the client area's right edge is at 1000.
    Place atRight1000;
};

class AnchoredButtonTest : public testing::TestWithParam<ButtonCase> {};

TEST_P(AnchoredButtonTest, KeepsItsDistanceFromTheRightEdge) {
    const ButtonCase& c = GetParam();
    EXPECT_EQ(gamelayout::AnchoredButton(c.id, 1000), c.atRight1000);
    Place moved = c.atRight1000;
    // The right edge moves by 1440 - 1000 = 440, and x must move by the same amount while y and
    // the size stay as they were.
    moved.x += 440;
    EXPECT_EQ(gamelayout::AnchoredButton(c.id, 1440), moved);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AnchoredButtonTest,
                         testing::Values(ButtonCase{IDC_BTN_TOTRAY, {888, 0, 28, 22}},
                                         ButtonCase{IDC_BTN_MINIMIZE, {916, 0, 28, 22}},
                                         ButtonCase{IDC_BTN_MAXRESTORE, {944, 0, 28, 22}},
                                         ButtonCase{IDC_BTN_EXIT, {972, 0, 28, 22}},
                                         ButtonCase{IDC_BTN_MENU, {832, 4, 38, 18}},
                                         ButtonCase{IDC_BTN_SERVICE, {792, 4, 38, 18}},
                                         ButtonCase{IDC_BTN_FORUM, {752, 4, 38, 18}},
                                         ButtonCase{IDC_BTN_HOME, {712, 4, 38, 18}},
                                         ButtonCase{IDC_BTN_PAY, {672, 4, 38, 18}}));

// The array's order is part of the contract here, and each entry must agree with what
// AnchoredButton gives for the same id and edge.
TEST(AnchoredButtons, ListsTheNineButtonsInSetUpOrderWithoutOverlap) {
    const auto buttons = gamelayout::AnchoredButtons(1440);
    const int order[] = {IDC_BTN_TOTRAY, IDC_BTN_MINIMIZE, IDC_BTN_MAXRESTORE,
                         IDC_BTN_EXIT,   IDC_BTN_MENU,     IDC_BTN_SERVICE,
                         IDC_BTN_FORUM,  IDC_BTN_HOME,     IDC_BTN_PAY};
    // Holds each pixel column that a button has covered so far. Inserting a column a second time
    // reports false, which is how an overlap shows. Only x is compared, so buttons at different
    // heights may not share a column either.
    std::set<int> columns;
    for (int i = 0; i < gamelayout::kAnchoredButtonCount; ++i) {
        EXPECT_EQ(buttons[i].id, order[i]);
        EXPECT_EQ(buttons[i].place, gamelayout::AnchoredButton(order[i], 1440));
        for (int x = buttons[i].place.x; x < buttons[i].place.x + buttons[i].place.width; ++x)
            EXPECT_TRUE(columns.insert(x).second) << "column " << x << " taken twice";
    }
    // Exit is flush with the right edge.
    EXPECT_EQ(*columns.rbegin(), 1439);
}

TEST(AnchoredButtons, GoLeftOfTheOriginForAnEmptyClientArea) {
    // A minimised window reports a client area of width 0.
    EXPECT_EQ(gamelayout::AnchoredButton(IDC_BTN_EXIT, 0), (Place{-28, 0, 28, 22}));
    // Pay starts 1000 - 672 = 328 left of the edge, so an edge at 0 puts it at -328. Negative
    // positions are kept and not clamped to 0.
    EXPECT_EQ(gamelayout::AnchoredButton(IDC_BTN_PAY, 0), (Place{-328, 4, 38, 18}));
}

// Exit starts 28 left of the edge. An edge at kMin + 10 would put it 18 below the smallest value,
// so it is held at kMin; kMin + 28 lands exactly on the limit, and kMin + 29 is the first edge
// that needs no holding.
TEST(AnchoredButtons, StopAtTheSmallestCoordinate) {
    EXPECT_EQ(gamelayout::AnchoredButton(IDC_BTN_EXIT, kMin + 10), (Place{kMin, 0, 28, 22}));
    EXPECT_EQ(gamelayout::AnchoredButton(IDC_BTN_EXIT, kMin + 28), (Place{kMin, 0, 28, 22}));
    EXPECT_EQ(gamelayout::AnchoredButton(IDC_BTN_EXIT, kMin + 29), (Place{kMin + 1, 0, 28, 22}));
}

struct MaximizedCase {
    const char* name;
    // The last of these is a coordinate on the screen, not a length; the others are sizes.
    int cx, cy, fullScreenWidth, workAreaBottom;
    Place expected;
};

class MaximizedPlaceTest : public testing::TestWithParam<MaximizedCase> {};

TEST_P(MaximizedPlaceTest, HoldsTheWindowInsideTheScreen) {
    const MaximizedCase& c = GetParam();
    EXPECT_EQ(gamelayout::MaximizedPlace(c.cx, c.cy, c.fullScreenWidth, c.workAreaBottom),
              c.expected);
}

// Each axis is limited on its own: Wider is cut from 1936 to 1920 and from 1056 to 1040, while
// TallerOnly keeps its width of 1800 and loses height only. A window that already fits keeps its
// size, and the place starts at 0, 0 in each case.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MaximizedPlaceTest,
    testing::Values(MaximizedCase{"Wider", 1936, 1056, 1920, 1040, {0, 0, 1920, 1040}},
                    MaximizedCase{"Within", 1600, 900, 1920, 1040, {0, 0, 1600, 900}},
                    MaximizedCase{"TallerOnly", 1800, 1100, 1920, 1040, {0, 0, 1800, 1040}},
                    // The work area's bottom, not its height, even with a taskbar on top.
                    MaximizedCase{"BottomNotHeight", 1920, 1080, 1920, 1080, {0, 0, 1920, 1080}}),
    [](const testing::TestParamInfo<MaximizedCase>& info) { return std::string(info.param.name); });

TEST(ViewPlace, FillsTheClientAreaBelowTheBand) {
    // The height is what the band leaves over: 936 - 27 = 909.
    EXPECT_EQ(gamelayout::ViewPlace(1440, 936, 27), (Place{0, 27, 1440, 909}));
}

// Heights of 26, 27 and 28 straddle the band of 27: the differences -1, 0 and 1 give 0, 0 and 1.
// With kMin the subtraction itself would leave 32 bits, so it must not wrap round to a large
// positive height. The top stays at 27 even when no height is left.
TEST(ViewPlace, ClampsTheHeightAtZero) {
    EXPECT_EQ(gamelayout::ViewPlace(0, 0, 27), (Place{0, 27, 0, 0}));
    EXPECT_EQ(gamelayout::ViewPlace(300, 26, 27), (Place{0, 27, 300, 0}));
    EXPECT_EQ(gamelayout::ViewPlace(300, 27, 27), (Place{0, 27, 300, 0}));
    EXPECT_EQ(gamelayout::ViewPlace(300, 28, 27), (Place{0, 27, 300, 1}));
    EXPECT_EQ(gamelayout::ViewPlace(300, kMin, 27), (Place{0, 27, 300, 0}));
}

// A band of -1 makes the difference kMax + 1, one more than 32 bits hold, so the height stops at
// kMax.
TEST(ViewPlace, HoldsTheHeightAtTheLargestCoordinate) {
    EXPECT_EQ(gamelayout::ViewPlace(300, kMax, -1), (Place{0, -1, 300, kMax}));
}

} // namespace
