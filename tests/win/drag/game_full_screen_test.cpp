// A page taking the whole screen, as a game's own full-screen button does:
// the real program with its real page engine, the real X pointer and
// keyboard of the test display, on whatever screen the display has.
#include "tests/win/drag/game_run.h"
#include "tests/win/drag/pointer_steps.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dragtest;
using wintest::Near;
using wintest::OnWindow;

// A block that asks for the whole screen, or gives it back when the page
// has it; the page tells its server each size it sees and how its
// requests went.
const std::string kFullScreenScript =
    "<script>"
    "function tell(what){fetch('/seen?what='+what+'&w='+innerWidth+'&h='+innerHeight+"
    "'&fs='+(document.fullscreenElement?1:0));}"
    "document.addEventListener('fullscreenchange',()=>tell('change'));"
    "document.addEventListener('fullscreenerror',()=>tell('error'));"
    "addEventListener('resize',()=>tell('resize'));"
    "document.getElementById('b').onclick=()=>{"
    "if(document.fullscreenElement){document.exitFullscreen();return;}"
    "try{document.documentElement.requestFullscreen().then(()=>tell('granted'),"
    "()=>tell('refused'));}catch(e){tell('thrown');}};"
    "addEventListener('load',()=>tell('load'));"
    "</script>";
const std::string kFullScreenPage =
    std::string("<html><head><style>body{margin:0;background:#20c020}button{border:0;") +
    kBlockStyle + "}</style></head><body><button id='b'></button>" + kFullScreenScript +
    "</body></html>";

// A request of the page's that begins with `query`, within the time a
// page takes.
bool Seen(const wintest::PageServer& server, const std::string& query) {
    return wintest::PumpUntil(
        [&] {
            const auto requests = server.Requests();
            return std::any_of(requests.begin(), requests.end(), [&](const std::string& request) {
                return request.starts_with("/seen?" + query);
            });
        },
        kPageTimeoutMs);
}

// The page's reports that begin with `query`, in order, once there are
// `count` of them (or the time a page takes has passed).
std::vector<std::string> Reports(const wintest::PageServer& server, const std::string& query,
                                 size_t count) {
    std::vector<std::string> found;
    wintest::PumpUntil(
        [&] {
            found.clear();
            for (const std::string& request : server.Requests())
                if (request.starts_with("/seen?" + query))
                    found.push_back(request.substr(6));
            return found.size() >= count;
        },
        kPageTimeoutMs);
    return found;
}

std::string Size(int width, int height) {
    return "w=" + std::to_string(width) + "&h=" + std::to_string(height);
}

RECT WindowRect(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class GameFullScreenTest : public GameRunTest {
protected:
    GameFullScreenTest() : GameRunTest({{"/game", {kFullScreenPage}}}) {}

    void SetUp() override {
        GameRunTest::SetUp();
        if (HasFatalFailure())
            return;
        screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }

    // The page's block, wherever the view is: below the band, or at the
    // top of the screen.
    bool ClickBlock(bool fullScreen) {
        const POINT at = fullScreen ? kLinkInView : OnView(kLinkInView);
        return wintest::PointerClick(at);
    }

    // The screen shows the page alone: page green where the band, its
    // buttons and a taskbar would be.
    bool OnlyThePageShows() const {
        const POINT samples[] = {{300, 13},
                                 {screen.right - 30, 11},
                                 {screen.right - 5, screen.bottom - 5},
                                 {5, screen.bottom - 5}};
        return std::all_of(std::begin(samples), std::end(samples), [](POINT p) {
            return Near(wintest::ScreenPixel(p.x, p.y), kPageGreen, 40);
        });
    }
    // The view fills the window's client area below the band.
    bool ViewFillsTheWindow() const {
        RECT client = {};
        GetClientRect(game, &client);
        const SIZE view = SizeOf(GetDlgItem(game, 0xE900));
        return view.cx == client.right && view.cy == client.bottom - kBandHeight;
    }
    // The band is back at the window's top.
    bool BandShows() const {
        const POINT band = OnWindow(game, {300, 13});
        return !Near(wintest::ScreenPixel(band.x, band.y), kPageGreen, 40) && PageShows();
    }

    // Takes the page to the whole screen and back with `leave`, from the
    // window's present state, and checks every step.
    void FullScreenAndBack(const std::function<bool()>& leave) {
        // The window takes its new size before the view below the band
        // follows it: the size the page comes back to is the view's once
        // it has.
        ASSERT_TRUE(wintest::PumpUntil([&] { return ViewFillsTheWindow(); }));
        const RECT before = WindowRect(game);
        RECT view = {};
        GetClientRect(GetDlgItem(game, 0xE900), &view);
        const std::string screenSize = Size(screen.right, screen.bottom);
        const std::string viewSize = Size(view.right, view.bottom);
        ASSERT_TRUE(ClickBlock(false));
        // As in a browser, the page is told it has the screen when it has
        // the screen's size.
        using Reported = std::vector<std::string>;
        EXPECT_EQ(Reports(*server, "what=granted&", 1),
                  Reported{"what=granted&" + screenSize + "&fs=1"});
        EXPECT_EQ(Reports(*server, "what=change&", 1),
                  Reported{"what=change&" + screenSize + "&fs=1"});
        EXPECT_TRUE(Seen(*server, "what=resize&" + screenSize + "&fs=1"))
            << testing::PrintToString(server->Requests());
        EXPECT_TRUE(wintest::PumpUntil([&] { return SameRect(WindowRect(game), screen); }));
        EXPECT_TRUE(wintest::PumpUntil([&] { return OnlyThePageShows(); }));

        ASSERT_TRUE(leave());
        // And told it has left when it has the window's size again.
        EXPECT_EQ(
            Reports(*server, "what=change&", 2),
            (Reported{"what=change&" + screenSize + "&fs=1", "what=change&" + viewSize + "&fs=0"}));
        EXPECT_TRUE(Seen(*server, "what=resize&" + viewSize + "&fs=0"))
            << testing::PrintToString(server->Requests());
        EXPECT_TRUE(wintest::PumpUntil([&] { return SameRect(WindowRect(game), before); }));
        EXPECT_TRUE(wintest::PumpUntil([&] { return BandShows(); })) << PixelsOfThePage();
    }

    // The band's buttons work again: the page menu drops down, and goes.
    void ExpectThePageMenuOpens() {
        ASSERT_TRUE(wintest::PointerClick(TitleButton(163)));
        EXPECT_TRUE(wintest::PumpUntil([] {
            const HWND menu = FindWindowW(L"#32768", nullptr);
            return menu && IsWindowVisible(menu);
        }));
        ASSERT_TRUE(Xdotool("key Escape"));
        EXPECT_TRUE(wintest::PumpUntil([] {
            const HWND menu = FindWindowW(L"#32768", nullptr);
            return !menu || !IsWindowVisible(menu);
        }));
    }

    RECT screen = {};
};

TEST_F(GameFullScreenTest, EscapeBringsTheWindowBackWithItsBand) {
    FullScreenAndBack([] { return Xdotool("key Escape"); });
    EXPECT_TRUE(HasNormalSize());
    ExpectThePageMenuOpens();
}

// From a maximised window, the page's own way out: the window is maximised
// again, and the next click of the title button restores it.
TEST_F(GameFullScreenTest, ThePagesOwnExitPutsAMaximisedWindowBackMaximised) {
    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    ASSERT_TRUE(wintest::PumpUntil([&] { return IsMaximised(); }));
    ASSERT_TRUE(wintest::PumpUntil([&] { return PageShows(); }, kPageTimeoutMs))
        << PixelsOfThePage();
    FullScreenAndBack([&] { return ClickBlock(true); });
    EXPECT_TRUE(IsMaximised());
    ASSERT_TRUE(wintest::PointerClick(MaxRestoreButton()));
    EXPECT_TRUE(wintest::PumpUntil([&] { return HasNormalSize(); }));
}

// The launcher's portal is no game: its page is refused the screen, and
// told so, and the launcher stays as it was.
TEST(PortalFullScreenTest, APortalPageIsRefusedTheScreenAndToldSo) {
    const std::string portal =
        "<html><head><style>body{margin:0;background:#20c020}button{border:0;display:block;"
        "width:300px;height:80px;background:#2020c0}</style></head><body>"
        "<button id='b'></button>" +
        kFullScreenScript + "</body></html>";
    ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), 180000));
    wintest::PageServer server({{"/orvikwd", {portal}}}, wintest::ProgramPortalPort());
    ASSERT_TRUE(server.IsListening());
    wintest::ProgramRun program;
    ASSERT_TRUE(program.IsStarted());
    HWND launcher = nullptr;
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return (launcher = program.Launcher()) && IsWindowVisible(launcher); },
        kPageTimeoutMs));
    const POINT block = OnWindow(launcher, {557 + 150, 334 + 40});
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return Near(wintest::ScreenPixel(block.x, block.y), kLinkBlue, 40); },
        kPageTimeoutMs));
    const RECT before = WindowRect(launcher);
    ASSERT_TRUE(wintest::PointerClick(block));
    EXPECT_TRUE(Seen(server, "what=refused&")) << testing::PrintToString(server.Requests());
    wintest::PumpFor(500);
    for (const std::string& request : server.Requests())
        EXPECT_FALSE(request.ends_with("&fs=1")) << request;
    EXPECT_TRUE(SameRect(WindowRect(launcher), before));
}

} // namespace
