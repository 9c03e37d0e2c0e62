// The scroll bars of a game page as the player sees them with the pointer
// nowhere near: the real program with its real page engine, read back from
// the screen.
#include "tests/win/drag/game_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dragtest;
using wintest::Near;

// A page taller than the view, with a box and an inner frame that scroll,
// both as blue as their contents; the box is where the game pages keep
// their block.
const std::string kScrollingPage =
    "<html><head><style>body{margin:0;background:#20c020;height:3000px}"
    "div,iframe{position:absolute;top:100px;width:300px;height:80px;border:0;margin:0}"
    "div{left:100px;overflow:auto;background:#2020c0}"
    "</style></head><body><div><p style='height:1000px;margin:0'></p></div>"
    "<iframe style='left:500px' srcdoc=\"<body style='margin:0;background:#2020c0'>"
    "<p style='height:1000px;margin:0'></p></body>\"></iframe></body></html>";

// Near the right edge of each, halfway down, where a scroll bar stands.
constexpr POINT kBoxBar = {100 + 300 - 5, 140};
constexpr POINT kFrameBar = {500 + 300 - 5, 140};

class GameScrollBarTest : public GameRunTest {
protected:
    GameScrollBarTest() : GameRunTest({{"/game", {kScrollingPage}}}) {}
};

TEST_F(GameScrollBarTest, BoxesThatScrollShowTheirBarsAndTheDocumentHidesItsOwn) {
    // The pointer rests on the page, below both and away from the edge.
    ASSERT_TRUE(wintest::PointerMoveTo(OnView(kPlainInView)));
    const auto barShows = [&](POINT p) {
        return wintest::PumpUntil([&] { return !Near(ViewPixel(p), kLinkBlue, 40); }, 3000);
    };
    EXPECT_TRUE(barShows(kBoxBar)) << std::hex << ViewPixel(kBoxBar);
    EXPECT_TRUE(barShows(kFrameBar)) << std::hex << ViewPixel(kFrameBar);
    // Still there a moment later: no indicator that fades.
    wintest::PumpFor(1500);
    EXPECT_FALSE(Near(ViewPixel(kBoxBar), kLinkBlue, 40)) << std::hex << ViewPixel(kBoxBar);
    EXPECT_FALSE(Near(ViewPixel(kFrameBar), kLinkBlue, 40)) << std::hex << ViewPixel(kFrameBar);
    // The document's own, at the view's right edge, stays hidden.
    RECT view = {};
    GetClientRect(GetDlgItem(game, 0xE900), &view);
    const POINT edge = {view.right - 5, 500};
    EXPECT_TRUE(Near(ViewPixel(edge), kPageGreen, 40)) << std::hex << ViewPixel(edge);
}

} // namespace
