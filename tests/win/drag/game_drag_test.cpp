// The game window as the player drags it by its band, at its normal size and
// maximised, and double-clicks the band: the real program with its real page
// engine, pages on the operator's portal address, and the real X pointer of
// the test display. Runs on whatever screen the display has.
#include "res/resource.h"
#include "tests/win/drag/game_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/drag/pointer_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dragtest;
using wintest::Near;
using wintest::OnWindow;
using wintest::WindowOrigin;

// On the band, right of the logo strip and left of the buttons at the
// smallest normal size.
constexpr POINT kBandGrip = {300, 13};
constexpr POINT kBandSamples[] = {{300, 13}, {600, 5}, {250, 22}};
// Where a drag takes the window: to the right and down, by a distance that
// keeps the window on the smallest screen.
constexpr SIZE kDragBy = {90, 50};

// The link block takes a click to a page of its own, which looks the same.
const std::string kGamePage = std::string("<html><head><style>"
                                          "body{margin:0;background:#20c020}a{") +
                              kBlockStyle +
                              "}</style></head><body><a href='/clicked'></a></body></html>";

class GameDragTest : public GameRunTest {
protected:
    GameDragTest() : GameRunTest({{"/game", {kGamePage}}, {"/clicked", {kGamePage}}}) {}

    // Whether the band is on the screen with the window's top left corner
    // at `origin`: what the player sees, whatever the window system was told.
    bool BandShowsAt(POINT origin) const {
        const HBITMAP band = static_cast<HBITMAP>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_GAME_BAND), IMAGE_BITMAP, 0, 0, 0));
        const HDC memory = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(memory, band);
        bool same = true;
        for (POINT p : kBandSamples) {
            const POINT at = Offset(origin, p.x, p.y);
            same = same && wintest::ScreenPixel(at.x, at.y) == GetPixel(memory, 0, p.y);
        }
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(band);
        return same;
    }

    // A click on the page's link reaches the page, which follows it.
    void ExpectThePageTakesAClick() {
        const int before = server->CountRequests("/clicked");
        ASSERT_TRUE(wintest::PointerClick(OnView(kLinkInView)));
        EXPECT_TRUE(wintest::PumpUntil([&] { return server->CountRequests("/clicked") > before; },
                                       kPageTimeoutMs))
            << testing::PrintToString(server->Requests());
    }
};

// How long a released window is watched for following the pointer still:
// a window that follows it moves within a frame of each move, a loaded
// machine's frames included.
constexpr int kNoFollowingMs = 1000;

TEST_F(GameDragTest, ADragOnTheBandMovesTheWindowAndLeavesThePageAndButtonsWorking) {
    const POINT before = WindowOrigin(game);
    const POINT grip = OnWindow(game, kBandGrip);
    ASSERT_TRUE(wintest::PointerDrag(grip, Offset(grip, kDragBy.cx, kDragBy.cy)));
    const POINT expected = Offset(before, kDragBy.cx, kDragBy.cy);
    EXPECT_TRUE(wintest::PumpUntil([&] { return BandShowsAt(expected); }));
    EXPECT_EQ(WindowOrigin(game).x, expected.x);
    EXPECT_EQ(WindowOrigin(game).y, expected.y);
    EXPECT_TRUE(HasNormalSize());

    // Released: the window no longer follows the pointer.
    ASSERT_TRUE(wintest::PointerMoveTo(Offset(grip, -60, 40)));
    wintest::PumpFor(kNoFollowingMs);
    EXPECT_EQ(WindowOrigin(game).x, expected.x);
    EXPECT_EQ(WindowOrigin(game).y, expected.y);
    EXPECT_TRUE(BandShowsAt(expected));

    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShows(); })) << PixelsOfThePage();
    ExpectThePageTakesAClick();

    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    EXPECT_TRUE(wintest::PumpUntil([&] { return IsMaximised(); }));
    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    EXPECT_TRUE(wintest::PumpUntil([&] { return HasNormalSize(); }));
}

// The window is at the pointer's side all along the drag, not only once
// the button is let go, and no further once it is.
TEST_F(GameDragTest, WhileTheButtonIsHeldTheWindowFollowsThePointer) {
    const POINT before = WindowOrigin(game);
    const POINT grip = OnWindow(game, kBandGrip);
    const POINT halfway = Offset(grip, kDragBy.cx / 2, kDragBy.cy / 2);
    ASSERT_TRUE(Xdotool("mousemove " + At(grip) + " sleep 0.2 mousedown 1 sleep 0.2 " +
                        MovesTo(grip, halfway, 6, "0.05") + " sleep 0.3"));
    const POINT atHalfway = Offset(before, kDragBy.cx / 2, kDragBy.cy / 2);
    EXPECT_TRUE(wintest::PumpUntil([&] { return BandShowsAt(atHalfway); }));
    EXPECT_EQ(WindowOrigin(game).x, atHalfway.x);
    EXPECT_EQ(WindowOrigin(game).y, atHalfway.y);

    // Back over the press point, and on to the end, the button still held.
    const POINT end = Offset(grip, kDragBy.cx, kDragBy.cy);
    ASSERT_TRUE(Xdotool(MovesTo(halfway, grip, 6, "0.05") + " sleep 0.3"));
    EXPECT_TRUE(wintest::PumpUntil([&] { return BandShowsAt(before); }));
    EXPECT_EQ(WindowOrigin(game).x, before.x);
    EXPECT_EQ(WindowOrigin(game).y, before.y);
    ASSERT_TRUE(Xdotool(MovesTo(grip, end, 6, "0.05") + " sleep 0.2 mouseup 1" + " sleep 0.2 " +
                        MovesTo(end, Offset(end, -70, 30), 6, "0.05") + " sleep 0.3"));
    const POINT expected = Offset(before, kDragBy.cx, kDragBy.cy);
    EXPECT_TRUE(wintest::PumpUntil([&] { return BandShowsAt(expected); }));
    EXPECT_EQ(WindowOrigin(game).x, expected.x);
    EXPECT_EQ(WindowOrigin(game).y, expected.y);
    EXPECT_TRUE(HasNormalSize());
}

// A hand moves the pointer far quicker than the other tests do: a burst of
// moves with no pause, released at once, leaves the window exactly where
// the pointer let go, and the page takes clicks after it.
TEST_F(GameDragTest, AQuickDragLeavesTheWindowWhereThePointerLetGo) {
    const POINT before = WindowOrigin(game);
    const POINT grip = OnWindow(game, kBandGrip);
    const POINT end = Offset(grip, kDragBy.cx, kDragBy.cy);
    ASSERT_TRUE(Xdotool("mousemove " + At(grip) + " sleep 0.2 mousedown 1 " +
                        MovesTo(grip, end, 40, "") + " mouseup 1 sleep 0.3"));
    const POINT expected = Offset(before, kDragBy.cx, kDragBy.cy);
    EXPECT_TRUE(wintest::PumpUntil([&] { return BandShowsAt(expected); }));
    EXPECT_EQ(WindowOrigin(game).x, expected.x);
    EXPECT_EQ(WindowOrigin(game).y, expected.y);

    wintest::PumpFor(kNoFollowingMs);
    EXPECT_EQ(WindowOrigin(game).x, expected.x);
    EXPECT_EQ(WindowOrigin(game).y, expected.y);
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShows(); })) << PixelsOfThePage();
    ExpectThePageTakesAClick();
}

// A press and move on the band of the maximised, screen-sized window moves
// nothing and holds nothing: the page still takes a click (forwarded into
// the engine there), and the very next click on button 1007 restores.
TEST_F(GameDragTest, ADragOnTheBandOfAMaximisedWindowFreezesNothing) {
    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    ASSERT_TRUE(wintest::PumpUntil([&] { return IsMaximised(); }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShows(); })) << PixelsOfThePage();

    const POINT grip = OnWindow(game, kBandGrip);
    ASSERT_TRUE(wintest::PointerDrag(grip, Offset(grip, kDragBy.cx, kDragBy.cy)));
    wintest::PumpFor(300);

    // Whatever the drag did to the window, the player is not stuck: the
    // page takes clicks and the button restores, then maximises again.
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShows(); })) << PixelsOfThePage();
    ExpectThePageTakesAClick();
    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    EXPECT_TRUE(wintest::PumpUntil([&] { return HasNormalSize(); }));
    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    EXPECT_TRUE(wintest::PumpUntil([&] { return IsMaximised(); }));
}

// The press of the first click must not start a move that the window
// manager runs: that would swallow the second press, and no double-click
// would reach the window.
TEST_F(GameDragTest, ADoubleClickOnTheBandMaximisesAndASecondOneRestores) {
    const POINT before = WindowOrigin(game);
    ASSERT_TRUE(wintest::PointerDoubleClick(OnWindow(game, kBandGrip)));
    EXPECT_TRUE(wintest::PumpUntil([&] { return IsMaximised(); }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShows(); })) << PixelsOfThePage();

    ASSERT_TRUE(wintest::PointerDoubleClick(OnWindow(game, kBandGrip)));
    EXPECT_TRUE(wintest::PumpUntil([&] { return HasNormalSize(); }));
    EXPECT_EQ(WindowOrigin(game).x, before.x);
    EXPECT_EQ(WindowOrigin(game).y, before.y);
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShows(); })) << PixelsOfThePage();

    // The clicks left nothing held: the band still drags the window.
    const POINT grip = OnWindow(game, kBandGrip);
    ASSERT_TRUE(wintest::PointerDrag(grip, Offset(grip, kDragBy.cx, kDragBy.cy)));
    const POINT expected = Offset(before, kDragBy.cx, kDragBy.cy);
    EXPECT_TRUE(wintest::PumpUntil([&] { return BandShowsAt(expected); }));
    EXPECT_EQ(WindowOrigin(game).x, expected.x);
    EXPECT_EQ(WindowOrigin(game).y, expected.y);
    EXPECT_TRUE(HasNormalSize());
}

} // namespace
