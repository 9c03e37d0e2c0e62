// The launcher window as the player meets it: frameless and skinned, kept
// open by Enter and Escape, ended by its close button or the system close.
#include "controls/window_messages.h"
#include "framework/gdi.h"
#include "launcher/launcher_dlg.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the launcher modally; `whileUp` runs inside its loop once it is
// initialised and must end it somehow.
INT_PTR RunLauncher(const std::function<void(CLauncherDlg&)>& whileUp) {
    CLauncherDlg dlg;
    wintest::RunInLoop([&] {
        wintest::PumpFor(100);
        whileUp(dlg);
    });
    return dlg.DoModal();
}

void ClickButton(CLauncherDlg& dlg, int id) {
    HWND button = GetDlgItem(dlg.m_hWnd, id);
    dlg.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

TEST(LauncherWindow, IsFramelessTitledAndCarriesTheAppIcon) {
    DWORD style = 0;
    CString title;
    HICON big = nullptr, small = nullptr;
    CRect window, client;
    RunLauncher([&](CLauncherDlg& dlg) {
        style = dlg.GetStyle();
        title = dlg.GetWindowText();
        big = reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_BIG));
        small = reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_SMALL));
        dlg.GetWindowRect(&window);
        dlg.GetClientRect(&client);
        ClickButton(dlg, IDC_LAUNCHER_CLOSE);
    });
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX), DWORD(WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(style & (WS_POPUP | WS_CHILD | WS_THICKFRAME), 0u);
    EXPECT_STREQ(title, "TavemoKelvarn");
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(big, small);
    // No frame: window and client coordinates coincide, as the skin needs.
    EXPECT_EQ(window.Width(), client.Width());
    EXPECT_EQ(window.Height(), client.Height());
    EXPECT_GE(client.Width(), 1223);
    EXPECT_GE(client.Height(), 869);
}

// Half a second into the launcher's life the portal shows; the shortcut
// follows within this, and without the portal 5 s after the skin.
constexpr int kSoonAfterThePortalMs = 2500;

TEST(LauncherWindow, MakesTheDesktopShortcutOnceThePortalShowsAPage) {
    char desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE));
    const std::string link = std::string(desktop) + "\\TavemoKelvarn.lnk";
    DeleteFileA(link.c_str());
    const auto exists = [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    bool whileStarting = true;
    bool afterThePortal = false;
    RunLauncher([&](CLauncherDlg& dlg) {
        // The skin is up, the portal not yet: the start is left alone.
        dlg.UpdateWindow();
        wintest::PumpFor(500);
        whileStarting = exists();
        // Made soon after the portal shows, well before the fallback 5 s
        // after the skin would make it anyway.
        dlg.OnPortalShown();
        afterThePortal = wintest::PumpUntil(exists, kSoonAfterThePortalMs);
        ClickButton(dlg, IDC_LAUNCHER_CLOSE);
    });
    EXPECT_FALSE(whileStarting);
    EXPECT_TRUE(afterThePortal);
    DeleteFileA(link.c_str());
}

TEST(LauncherWindow, ClosedBeforeTheShortcutsTimeStillMakesIt) {
    char desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE));
    const std::string link = std::string(desktop) + "\\TavemoKelvarn.lnk";
    DeleteFileA(link.c_str());
    bool whileUp = true;
    RunLauncher([&](CLauncherDlg& dlg) {
        dlg.UpdateWindow();
        whileUp = GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
        ClickButton(dlg, IDC_LAUNCHER_CLOSE);
    });
    EXPECT_FALSE(whileUp);
    EXPECT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(link.c_str());
}

TEST(LauncherWindow, PaintsTheBackgroundSkin) {
    CBitmap skin;
    ASSERT_TRUE(skin.LoadBitmap(IDB_LAUNCHER_BG));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CGdiObject* old = mem.SelectObject(&skin);

    // Points on the skin away from the buttons and the portal view.
    const std::vector<POINT> points = {{40, 200}, {300, 120}, {700, 250}, {200, 700}, {800, 800}};
    std::vector<COLORREF> seen;
    RunLauncher([&](CLauncherDlg& dlg) {
        dlg.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOSIZE);
        dlg.UpdateWindow();
        wintest::PumpFor(200);
        for (POINT p : points)
            seen.push_back(wintest::ClientPixel(dlg.m_hWnd, p.x, p.y));
        ClickButton(dlg, IDC_LAUNCHER_CLOSE);
    });
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(seen[i], GetPixel(mem, points[i].x, points[i].y)) << "at point " << i;
    mem.SelectObject(old);
}

// As a bitmap of the display's depth, the 8-bit skin would hold four times
// its size for as long as the launcher lives.
TEST(LauncherWindow, HoldsItsSkinInTheBitmapsOwnEightBits) {
    CBitmap skin;
    ASSERT_TRUE(skin.LoadBitmap(IDB_LAUNCHER_BG));
    DIBSECTION section = {};
    ASSERT_EQ(::GetObjectW(skin.GetSafeHandle(), sizeof section, &section),
              static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmBitsPixel, 8);
}

TEST(LauncherWindow, CloseButtonEndsWithOkAndSystemCloseWithCancel) {
    EXPECT_EQ(RunLauncher([](CLauncherDlg& dlg) { ClickButton(dlg, IDC_LAUNCHER_CLOSE); }), IDOK);
    EXPECT_EQ(RunLauncher([](CLauncherDlg& dlg) { dlg.PostMessage(WM_SYSCOMMAND, SC_CLOSE); }),
              IDCANCEL);
    // A bare WM_CLOSE, as other programs send to close a window, ends it
    // the same way.
    EXPECT_EQ(RunLauncher([](CLauncherDlg& dlg) { dlg.PostMessage(WM_CLOSE); }), IDCANCEL);
}

// Records the keys that reach a window, then lets them through.
struct KeySpy {
    static inline std::vector<WPARAM> keys;
    static inline WNDPROC previous = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_KEYDOWN)
            keys.push_back(w);
        return CallWindowProcW(previous, h, m, w, l);
    }
    static void Attach(HWND h) {
        keys.clear();
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    }
};

TEST(LauncherWindow, EnterAndEscapeReachTheFocusedControlAndKeepItOpen) {
    bool stillOpen = false;
    const INT_PTR result = RunLauncher([&](CLauncherDlg& dlg) {
        HWND focus = GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE);
        SetFocus(focus);
        KeySpy::Attach(focus);
        for (WPARAM key : std::vector<WPARAM>{VK_RETURN, VK_ESCAPE, 'A'}) {
            PostMessageW(focus, WM_KEYDOWN, key, 0);
            PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        }
        wintest::RunInLoop([&stillOpen, &dlg] {
            wintest::PumpFor(100);
            stillOpen = IsWindowVisible(dlg.m_hWnd);
            ClickButton(dlg, IDC_LAUNCHER_CLOSE);
        });
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDOK); // ended by the close button, not by a key
    // All three reach the control as ordinary keys; Enter and Escape are not
    // turned into the dialog's OK and Cancel.
    EXPECT_EQ(KeySpy::keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE, 'A'}));
}

TEST(LauncherWindow, MinimiseButtonMinimisesAndRestoringRepaintsTheSkin) {
    CBitmap skin;
    ASSERT_TRUE(skin.LoadBitmap(IDB_LAUNCHER_BG));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CGdiObject* old = mem.SelectObject(&skin);
    const POINT at = {40, 200};
    const COLORREF skinColour = GetPixel(mem, at.x, at.y);
    const COLORREF scribble = skinColour ^ 0x00FFFFFF;

    bool minimised = false;
    COLORREF scribbled = 0, after = 0;
    RunLauncher([&](CLauncherDlg& dlg) {
        // Something else than the skin on the window, so that only a real
        // repaint after the restore brings the skin back.
        HDC dc = GetDC(dlg.m_hWnd);
        const RECT spot = {at.x - 5, at.y - 5, at.x + 5, at.y + 5};
        HBRUSH brush = CreateSolidBrush(scribble);
        FillRect(dc, &spot, brush);
        DeleteObject(brush);
        ReleaseDC(dlg.m_hWnd, dc);
        wintest::PumpFor(100);
        scribbled = wintest::ClientPixel(dlg.m_hWnd, at.x, at.y);
        ClickButton(dlg, IDC_LAUNCHER_MIN);
        wintest::RunInLoop([&] {
            // Both go through the window manager: their states are waited for.
            minimised = wintest::PumpUntil([&] { return dlg.IsIconic() != FALSE; }, 10000);
            dlg.ShowWindow(SW_RESTORE);
            wintest::PumpUntil(
                [&] { return wintest::ClientPixel(dlg.m_hWnd, at.x, at.y) == skinColour; }, 10000);
            after = wintest::ClientPixel(dlg.m_hWnd, at.x, at.y);
            ClickButton(dlg, IDC_LAUNCHER_CLOSE);
        });
    });
    mem.SelectObject(old);
    EXPECT_EQ(scribbled, scribble);
    EXPECT_TRUE(minimised);
    EXPECT_EQ(after, skinColour);
}

TEST(LauncherWindow, CloseButtonHasTheKeyboardFocusWhenTheLauncherOpens) {
    HWND focus = nullptr, close = nullptr;
    RunLauncher([&](CLauncherDlg& dlg) {
        focus = GetFocus();
        close = GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE);
        ClickButton(dlg, IDC_LAUNCHER_CLOSE);
    });
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(focus, close);
}

TEST(LauncherWindow, EveryHitTestSwitchesFullWindowDraggingOn) {
    BOOL dragFull = FALSE;
    LRESULT hit = -1;
    RunLauncher([&](CLauncherDlg& dlg) {
        SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0);
        CRect rect;
        dlg.GetWindowRect(&rect);
        // The left button is up: the move loop returns at once.
        hit = dlg.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(rect.left + 40, rect.top + 200));
        SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &dragFull, 0);
        ClickButton(dlg, IDC_LAUNCHER_CLOSE);
    });
    EXPECT_TRUE(dragFull);
    EXPECT_EQ(hit, HTCLIENT);
}

} // namespace
