// The launcher as the player drags it: the real program with its real page
// engine, a portal on the operator's portal address, and the real X pointer
// of the test display, so that Wine and the window manager do what they do
// for a player's hand. Runs on whatever screen the display has.
#include "operator_hosts.h"
#include "res/resource.h"
#include "tests/win/drag/pointer_steps.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using wintest::Near;

constexpr COLORREF kPageGreen = RGB(0x20, 0xC0, 0x20);
constexpr COLORREF kServerBlue = RGB(0x20, 0x20, 0xC0);
constexpr COLORREF kHoverYellow = RGB(0xC0, 0xC0, 0x20);
// A fresh prefix makes the first paint of the first page slow.
constexpr int kPageTimeoutMs = 30000;

// The portal view's place in the launcher, and the skin's size.
constexpr POINT kViewOrigin = {557, 334};
constexpr SIZE kSkin = {1223, 869};
// On the skin, away from the buttons and the view, inside the outline.
constexpr POINT kSkinGrip = {700, 250};
// The centre of the minimise and close buttons.
constexpr POINT kMinimize = {1123, 268};
constexpr POINT kClose = {1165, 276};
// The server link block of the portal below, and a point of its plain page.
constexpr POINT kServerInView = {150, 40};
constexpr POINT kPlainInView = {450, 300};
// Points of the skin, inside the outline, away from the buttons, the view
// and the places the pointer goes to.
constexpr POINT kSkinSamples[] = {{40, 200}, {300, 120}, {200, 600}};
// Where the drag takes the window: to the right and down, by a distance
// that leaves the grip on the smallest screen the launcher is made for.
constexpr SIZE kDragBy = {90, 50};

const char kPortalPage[] = "<html><head><style>"
                           "body{margin:0;background:#20c020}"
                           "a{display:block;width:300px;height:80px;background:#2020c0}"
                           "a:hover{background:#c0c020}"
                           "</style></head><body><a href='/game?server_id=28'></a></body></html>";
const char kGamePage[] = "<html><body style='background:#000'>game</body></html>";

// The port of the portal address the program was built with.
int PortalPort() {
    const std::string host = TK_PORTAL_HOST;
    const size_t colon = host.rfind(':');
    return colon == std::string::npos ? 80 : std::atoi(host.c_str() + colon + 1);
}

POINT Offset(POINT p, LONG dx, LONG dy) {
    return {p.x + dx, p.y + dy};
}

class LauncherDragTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(portal.IsListening())
            << "the portal port " << PortalPort() << " is taken by another program";
        ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
        const std::wstring exe = wintest::ExecutableDirectory() + L"\\TavemoKelvarn.exe";
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
        ASSERT_TRUE(wintest::PumpUntil([&] { return (launcher = FindLauncher()) != nullptr; },
                                       kPageTimeoutMs));
        // The portal is on the screen once its server link shows in the view.
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return Near(ViewPixel(kServerInView), kServerBlue, 40); }, kPageTimeoutMs))
            << std::hex << ViewPixel(kServerInView);
    }
    void TearDown() override {
        if (process.hProcess) {
            wintest::CloseProgram(process.hProcess, launcher);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // The engines go once the program has gone; let them, before the
        // next program comes.
        wintest::PumpFor(500);
    }

    HWND FindLauncher() const {
        struct Search {
            DWORD pid;
            HWND found;
        } search = {process.dwProcessId, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM lParam) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lParam);
                DWORD pid = 0;
                GetWindowThreadProcessId(hwnd, &pid);
                char title[64] = {};
                GetWindowTextA(hwnd, title, sizeof title);
                if (pid == s->pid && std::string(title) == "TavemoKelvarn" &&
                    IsWindowVisible(hwnd)) {
                    s->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    POINT Origin() const {
        RECT rect = {};
        GetWindowRect(launcher, &rect);
        return {rect.left, rect.top};
    }
    // A point of the launcher, in screen coordinates.
    POINT OnLauncher(POINT p) const {
        const POINT origin = Origin();
        return {origin.x + p.x, origin.y + p.y};
    }
    POINT OnView(POINT p) const { return OnLauncher(Offset(p, kViewOrigin.x, kViewOrigin.y)); }
    COLORREF ViewPixel(POINT p) const {
        const POINT at = OnView(p);
        return wintest::ScreenPixel(at.x, at.y);
    }
    bool PageShowsAtTheView() const {
        return Near(ViewPixel(kServerInView), kServerBlue, 40) &&
               Near(ViewPixel(kPlainInView), kPageGreen, 40);
    }

    // Whether the skin is on the screen with its top left corner at
    // `origin`: what the player sees, whatever the window system was told.
    bool SkinShowsAt(POINT origin) const {
        const HBITMAP skin = static_cast<HBITMAP>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_LAUNCHER_BG), IMAGE_BITMAP, 0, 0, 0));
        const HDC memory = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(memory, skin);
        bool same = true;
        for (POINT p : kSkinSamples) {
            const POINT at = Offset(origin, p.x, p.y);
            // A screen smaller than the skin shows only part of it.
            if (at.x >= GetSystemMetrics(SM_CXSCREEN) || at.y >= GetSystemMetrics(SM_CYSCREEN))
                continue;
            same = same && wintest::ScreenPixel(at.x, at.y) == GetPixel(memory, p.x, p.y);
        }
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(skin);
        return same;
    }
    // The window is where the skin shows, and the skin shows there.
    void ExpectAt(POINT expected) const {
        const POINT origin = Origin();
        EXPECT_EQ(origin.x, expected.x);
        EXPECT_EQ(origin.y, expected.y);
        EXPECT_TRUE(SkinShowsAt(expected));
    }

    // Drags the launcher by its skin; gives where it started.
    POINT DragBySkin() {
        const POINT before = Origin();
        const POINT grip = OnLauncher(kSkinGrip);
        EXPECT_TRUE(wintest::PointerDrag(grip, Offset(grip, kDragBy.cx, kDragBy.cy)));
        return before;
    }

    wintest::PageServer portal{{{"/orvikwd", {kPortalPage}}, {"/game", {kGamePage}}}, PortalPort()};
    PROCESS_INFORMATION process = {};
    HWND launcher = nullptr;
};

TEST_F(LauncherDragTest, TheWindowHasTheSkinsSize) {
    RECT rect = {};
    GetWindowRect(launcher, &rect);
    EXPECT_EQ(rect.right - rect.left, kSkin.cx);
    EXPECT_EQ(rect.bottom - rect.top, kSkin.cy);
}

TEST_F(LauncherDragTest, HoveringTheSkinLeavesTheWindowWhereItIs) {
    const POINT before = Origin();
    const POINT grip = OnLauncher(kSkinGrip);
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(wintest::PointerMoveTo(Offset(grip, 40 * step, 25 * step)));
    wintest::PumpFor(300);
    ExpectAt(before);
}

TEST_F(LauncherDragTest, ADragOnTheSkinMovesTheWindowWhereThePointerLetGo) {
    const POINT before = DragBySkin();
    const POINT expected = Offset(before, kDragBy.cx, kDragBy.cy);
    wintest::PumpFor(300);
    ExpectAt(expected);

    // Released: the window no longer follows the pointer.
    ASSERT_TRUE(wintest::PointerMoveTo(Offset(OnLauncher(kSkinGrip), -60, 40)));
    wintest::PumpFor(300);
    ExpectAt(expected);
}

// The second press of a quick pair, which the window sees as a
// double-click, drags the window like any other.
TEST_F(LauncherDragTest, APressRightAfterAClickStillDragsTheWindow) {
    const POINT before = Origin();
    const POINT grip = OnLauncher(kSkinGrip);
    const POINT end = Offset(grip, kDragBy.cx, kDragBy.cy);
    ASSERT_TRUE(dragtest::Xdotool(
        "mousemove " + dragtest::At(grip) + " sleep 0.2 click 1 sleep 0.1 mousedown 1 sleep 0.2 " +
        dragtest::MovesTo(grip, end, 12, "0.05") + " sleep 0.3 mouseup 1 sleep 0.3"));
    wintest::PumpFor(300);
    ExpectAt(Offset(before, kDragBy.cx, kDragBy.cy));
}

TEST_F(LauncherDragTest, AfterADragThePageIsAtTheViewsNewPlaceAndTakesThePointer) {
    const POINT before = DragBySkin();
    ASSERT_NE(Origin().x, before.x);

    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShowsAtTheView(); }))
        << std::hex << ViewPixel(kServerInView) << " " << ViewPixel(kPlainInView);

    // Hovering the server link lights it up.
    ASSERT_TRUE(wintest::PointerMoveTo(OnView(kServerInView)));
    EXPECT_TRUE(wintest::PumpUntil([&] {
        return Near(ViewPixel(Offset(kServerInView, 100, 0)), kHoverYellow, 40);
    })) << std::hex
        << ViewPixel(Offset(kServerInView, 100, 0));

    // A click on it reaches the page, which goes to the server (and the
    // game window, once it opens, asks for the page again).
    ASSERT_TRUE(wintest::PointerClick(OnView(kServerInView)));
    EXPECT_TRUE(wintest::PumpUntil([&] { return portal.CountRequests("/game?server_id=28") >= 1; },
                                   kPageTimeoutMs))
        << testing::PrintToString(portal.Requests());
}

TEST_F(LauncherDragTest, AfterADragTheMinimiseAndCloseButtonsWork) {
    const POINT before = DragBySkin();
    ASSERT_NE(Origin().x, before.x);

    ASSERT_TRUE(wintest::PointerClick(OnLauncher(kMinimize)));
    EXPECT_TRUE(wintest::PumpUntil([&] { return IsIconic(launcher) != FALSE; }));

    // Back from the taskbar, the page shows in the view again.
    ShowWindow(launcher, SW_RESTORE);
    ASSERT_TRUE(wintest::PumpUntil([&] { return !IsIconic(launcher); }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShowsAtTheView(); }))
        << std::hex << ViewPixel(kServerInView) << " " << ViewPixel(kPlainInView);

    ASSERT_TRUE(wintest::PointerClick(OnLauncher(kClose)));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
}

TEST_F(LauncherDragTest, HiddenMovedAndShownAgainThePageComesBackAtTheViewsPlace) {
    // As while the game window is open: the launcher is hidden, then shown.
    const POINT oldView = OnView(kServerInView);
    ShowWindow(launcher, SW_HIDE);
    EXPECT_TRUE(wintest::PumpUntil([&] {
        return !Near(wintest::ScreenPixel(oldView.x, oldView.y), kServerBlue, 40);
    })) << "the page stays on the screen without its window";

    const POINT moved = Offset(Origin(), 60, 30);
    SetWindowPos(launcher, nullptr, moved.x, moved.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(launcher, SW_SHOW);
    ASSERT_TRUE(wintest::PumpUntil([&] { return Origin().x == moved.x; }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return PageShowsAtTheView(); }))
        << std::hex << ViewPixel(kServerInView) << " " << ViewPixel(kPlainInView);
}

} // namespace
