// The game window as the player drags it by its band, at its normal size and
// maximised, and double-clicks the band: the real program with its real page
// engine, pages on the operator's portal address, and the real X pointer of
// the test display. Runs on whatever screen the display has.
#include "res/resource.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/drag/pointer_steps.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using dragtest::At;
using dragtest::MovesTo;
using dragtest::Xdotool;
using wintest::Near;
using wintest::OnWindow;
using wintest::WindowOrigin;

constexpr COLORREF kPageGreen = RGB(0x20, 0xC0, 0x20);
constexpr COLORREF kLinkBlue = RGB(0x20, 0x20, 0xC0);
// A fresh prefix makes the first paint of the first page slow.
constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;

// The portal's server link, in the launcher (its view starts at 557, 334).
constexpr POINT kServerOnLauncher = {557 + 150, 334 + 40};
// The band is as high as its bitmap; the view starts below it.
constexpr int kBandHeight = 27;
// On the band, right of the logo strip and left of the buttons at the
// smallest normal size.
constexpr POINT kBandGrip = {300, 13};
constexpr POINT kBandSamples[] = {{300, 13}, {600, 5}, {250, 22}};
// Points of the game page, in the view.
constexpr POINT kLinkInView = {150, 140};
constexpr POINT kPlainInView = {700, 400};
// Where a drag takes the window: to the right and down, by a distance that
// keeps the window on the smallest screen.
constexpr SIZE kDragBy = {90, 50};

const char kPortalPage[] = "<html><head><style>"
                           "body{margin:0;background:#20c020}"
                           "a{display:block;width:300px;height:80px;background:#2020c0}"
                           "</style></head><body><a href='/game?server_id=28'></a></body></html>";
// The link block takes a click to a page of its own, which looks the same.
const char kGamePage[] = "<html><head><style>"
                         "body{margin:0;background:#20c020}"
                         "a{display:block;margin:100px 0 0 100px;width:300px;height:80px;"
                         "background:#2020c0}"
                         "</style></head><body><a href='/clicked'></a></body></html>";

POINT Offset(POINT p, LONG dx, LONG dy) {
    return {p.x + dx, p.y + dy};
}

SIZE SizeOf(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

class GameDragTest : public testing::Test {
protected:
    void SetUp() override {
        // Another run of the program's own site may hold the portal port
        // for a while.
        ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
        server = std::make_unique<wintest::PageServer>(
            std::map<std::string, wintest::PageServer::Page>{
                {"/orvikwd", {kPortalPage}}, {"/game", {kGamePage}}, {"/clicked", {kGamePage}}},
            wintest::ProgramPortalPort());
        ASSERT_TRUE(server->IsListening());
        ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
        program = std::make_unique<wintest::ProgramRun>();
        ASSERT_TRUE(program->IsStarted());
        HWND launcher = nullptr;
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return (launcher = program->Launcher()) && IsWindowVisible(launcher); },
            kPageTimeoutMs));
        const POINT serverLink = OnWindow(launcher, kServerOnLauncher);
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return Near(wintest::ScreenPixel(serverLink.x, serverLink.y), kLinkBlue, 40); },
            kPageTimeoutMs));
        ASSERT_TRUE(wintest::PointerClick(serverLink));
        ASSERT_TRUE(wintest::PumpUntil([&] { return (game = program->GameWindow()) != nullptr; },
                                       kPageTimeoutMs));
        ASSERT_TRUE(wintest::PumpUntil([&] { return PageShows(); }, kPageTimeoutMs))
            << PixelsOfThePage();
        normal = SizeOf(game);
    }
    void TearDown() override {
        program.reset();
        // A test that stopped with the button held lets it go here.
        Xdotool("mouseup 1");
        server.reset();
    }

    POINT OnView(POINT p) const { return OnWindow(game, Offset(p, 0, kBandHeight)); }
    COLORREF ViewPixel(POINT p) const {
        const POINT at = OnView(p);
        return wintest::ScreenPixel(at.x, at.y);
    }
    bool PageShows() const {
        return Near(ViewPixel(kLinkInView), kLinkBlue, 40) &&
               Near(ViewPixel(kPlainInView), kPageGreen, 40);
    }
    std::string PixelsOfThePage() const {
        char text[64];
        wsprintfA(text, "link %06x, page %06x", ViewPixel(kLinkInView), ViewPixel(kPlainInView));
        return text;
    }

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

    // The centre of a title button, which sits at `fromRight` from the
    // window's right edge.
    POINT TitleButton(int fromRight) const {
        return OnWindow(game, {SizeOf(game).cx - fromRight + 14, 11});
    }
    POINT MaxRestoreButton() const { return TitleButton(56); }

    bool HasNormalSize() const {
        const SIZE size = SizeOf(game);
        return size.cx == normal.cx && size.cy == normal.cy;
    }
    bool IsMaximised() const {
        const SIZE size = SizeOf(game);
        return size.cx > normal.cx && size.cy > normal.cy && WindowOrigin(game).x == 0 &&
               WindowOrigin(game).y == 0;
    }

    // A click on the page's link reaches the page, which follows it.
    void ExpectThePageTakesAClick() {
        const int before = server->CountRequests("/clicked");
        ASSERT_TRUE(wintest::PointerClick(OnView(kLinkInView)));
        EXPECT_TRUE(wintest::PumpUntil([&] { return server->CountRequests("/clicked") > before; },
                                       kPageTimeoutMs))
            << testing::PrintToString(server->Requests());
    }

    std::unique_ptr<wintest::PageServer> server;
    std::unique_ptr<wintest::ProgramRun> program;
    HWND game = nullptr;
    SIZE normal = {};
};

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
    wintest::PumpFor(300);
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

    wintest::PumpFor(300);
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
