// The game window as the player sees it: its size and place, the band, the
// buttons anchored to the right edge, the page below, maximising and
// restoring, and Enter and Escape going to the page.
#include "game_fixture.h"

#include "controls/window_messages.h"
#include "framework/command_ids.h"
#include "game/game_layout.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <utility>
#include <vector>

namespace gametest {
namespace {

// The buttons whose place depends on the window's width. The logo strip is left out, since it
// stays at the left edge.
constexpr int kAnchoredIds[] = {IDC_BTN_TOTRAY, IDC_BTN_MINIMIZE, IDC_BTN_MAXRESTORE,
                                IDC_BTN_EXIT,   IDC_BTN_MENU,     IDC_BTN_SERVICE,
                                IDC_BTN_FORUM,  IDC_BTN_HOME,     IDC_BTN_PAY};

// The primary screen less the taskbar and other docked bars, in screen coordinates.
RECT WorkArea() {
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// A place holds a corner and a size, while CRect wants right and bottom edges just outside the
// area.
CRect AsRect(const gamelayout::Place& p) {
    return CRect(p.x, p.y, p.x + p.width, p.y + p.height);
}

// Three quarters of the work area's width, 0.65 of that high, centred.
struct InitialPlaceCase {
    CRect workArea;
    CRect window;
};
// Fractions are dropped at each step. For 1366 by 768 the width is 1024.5, so 1024; the height
// 665.6, so 665; the left edge (1366 - 1024) / 2 = 171 and the top 51.5, so 51.
const InitialPlaceCase kInitialPlaces[] = {
    {CRect(0, 0, 1920, 1080), CRect(240, 72, 240 + 1440, 72 + 936)},
    {CRect(0, 0, 1366, 768), CRect(171, 51, 171 + 1024, 51 + 665)},
};

TEST_F(GameWindowTest, OpensFramelessAtTheSizeAndPlaceForTheWorkArea) {
    // The expected place comes from a table and not from the window's own formula, so a display
    // with another work area stops the test here. Add a row for it, worked out by hand.
    const CRect area(WorkArea());
    const auto known = std::find_if(std::begin(kInitialPlaces), std::end(kInitialPlaces),
                                    [&](const InitialPlaceCase& c) { return c.workArea == area; });
    ASSERT_NE(known, std::end(kInitialPlaces)) << "a work area of the test displays";
    CRect window, client;
    ::GetWindowRect(GameWindow(), &window);
    ::GetClientRect(GameWindow(), &client);
    EXPECT_EQ(window, known->window);
    // Equal sizes mean that no border or caption takes room from the client area.
    EXPECT_EQ(client.Size(), window.Size());
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    EXPECT_EQ(GetWindowLongW(GameWindow(), GWL_STYLE) & (WS_CAPTION | WS_MAXIMIZEBOX), LONG(0));
    EXPECT_STREQ(Game()->GetWindowText(), "TavemoKelvarn");
    // LoadIcon hands out a shared handle, the same on each call for one resource, so handles can
    // be compared and this one must not be destroyed.
    HICON appIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(GameWindow(), WM_GETICON, ICON_BIG, 0)),
              appIcon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(GameWindow(), WM_GETICON, ICON_SMALL, 0)),
              appIcon);
    EXPECT_EQ(control.navigations, std::vector<std::string>{kGameUrl});
}

TEST_F(GameWindowTest, PaintsTheBandPatternInsideABlackOutline) {
    // The bitmap's own row colours, read back through GDI.
    CBitmap band;
    // Only column 0 is read, so the comparison rests on the pattern changing from row to row and
    // not along a row.
    ASSERT_TRUE(band.LoadBitmap(IDB_GAME_BAND));
    BITMAP info = {};
    band.GetBitmap(&info);
    ASSERT_EQ(info.bmHeight, 27);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, band);
    std::vector<COLORREF> rows;
    for (int y = 0; y < info.bmHeight; ++y)
        rows.push_back(GetPixel(memory, 0, y));
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back before band is destroyed at the end of the test.
    SelectObject(memory, old);
    DeleteDC(memory);

    CRect client;
    ::GetClientRect(GameWindow(), &client);
    // Between the logo strip and the leftmost link button.
    for (const int x : {200, 260, static_cast<int>(client.right) - 340}) {
        // The outline covers the first and last of the 27 rows, 0 and 26. The rows between keep
        // their own numbers: window row y shows bitmap row y, not y - 1.
        EXPECT_EQ(wintest::ClientPixel(GameWindow(), x, 0), RGB(0, 0, 0)) << x;
        EXPECT_EQ(wintest::ClientPixel(GameWindow(), x, 26), RGB(0, 0, 0)) << x;
        for (int y = 1; y < 26; ++y)
            EXPECT_EQ(wintest::ClientPixel(GameWindow(), x, y), rows[static_cast<size_t>(y)])
                << x << "," << y;
    }
}

// Every button shows the band around its icon from the moment the window
// opens, the one the dialog gives the focus to included: it paints before
// the band does, and must not keep what lay there then.
TEST_F(GameWindowTest, EveryButtonShowsTheBandAroundItsIconFromTheStart) {
    CBitmap band;
    ASSERT_TRUE(band.LoadBitmap(IDB_GAME_BAND));
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, band);
    std::vector<COLORREF> rows;
    for (int y = 0; y < 27; ++y)
        rows.push_back(GetPixel(memory, 0, y));
    SelectObject(memory, old);
    DeleteDC(memory);

    // The pointer is moved to the screen's corner, outside the window, so that no button is drawn
    // as pointed at. The wait lets the repaint finish.
    SetCursorPos(0, 0);
    wintest::PumpFor(300);
    CRect client;
    ::GetClientRect(GameWindow(), &client);
    // The window opens unmaximised, so the size button is expected with its maximise face.
    const std::pair<int, UINT> buttons[] = {{IDC_BTN_TOTRAY, IDI_TOTRAY},
                                            {IDC_BTN_MINIMIZE, IDI_MINIMIZE},
                                            {IDC_BTN_MAXRESTORE, IDI_MAXIMIZE},
                                            {IDC_BTN_EXIT, IDI_EXIT},
                                            {IDC_BTN_MENU, IDI_MENU},
                                            {IDC_BTN_SERVICE, IDI_SERVICE},
                                            {IDC_BTN_FORUM, IDI_FORUM},
                                            {IDC_BTN_HOME, IDI_HOME},
                                            {IDC_BTN_PAY, IDI_PAY}};
    for (const auto& [id, iconId] : buttons) {
        const CRect place = ChildRect(id);
        // Loaded without sharing, unlike the icon from LoadIcon, so this handle belongs to the
        // test and is destroyed below.
        HICON icon =
            static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId),
                                          IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
        // The icon laid out at the button's size, one value per pixel, row by row, with the
        // opacity in the top byte. Only pixels of opacity 0 let the band through and are compared.
        const auto pixels = wintest::IconPixels(icon, place.Width(), place.Height());
        DestroyIcon(icon);
        int seen = 0;
        // Starting at 1 and stopping before window row 26 keeps the black outline rows out of the
        // comparison, even for a button that begins at the window's top.
        for (int y = 1; y < place.Height() && place.top + y < 26; ++y)
            for (int x = 0; x < place.Width(); ++x) {
                // The band's black outline runs under the exit button's last
                // column.
                if (pixels[static_cast<size_t>(y * place.Width() + x)] >> 24 != 0 ||
                    place.left + x == client.right - 1)
                    continue;
                ++seen;
                EXPECT_EQ(wintest::ClientPixel(GameWindow(), place.left + x, place.top + y),
                          rows[static_cast<size_t>(place.top + y)])
                    << "button " << id << " at " << x << "," << y;
            }
        // Without this, a button whose pixels were all skipped would pass with nothing compared.
        EXPECT_GT(seen, 0) << "button " << id;
    }
}

TEST_F(GameWindowTest, KeepsButtonsAnchoredToTheRightEdgeWhenResized) {
    // Two widths, so that a button left where it was, or placed for the wrong width, can't match
    // both times.
    for (const int width : {900, 1300}) {
        ::SetWindowPos(GameWindow(), HWND_TOP, 50, 40, width, 600, SWP_SHOWWINDOW);
        wintest::PumpFor(100);
        for (const int id : kAnchoredIds)
            EXPECT_EQ(ChildRect(id), AsRect(gamelayout::AnchoredButton(id, width)))
                << "button " << id << " at width " << width;
        // The strip keeps its corner and size at both widths.
        EXPECT_EQ(ChildRect(IDC_BTN_LOGO), CRect(0, 0, 178, 27));
        EXPECT_TRUE(IsWindowVisible(::GetDlgItem(GameWindow(), IDC_BTN_LOGO)));
        EXPECT_TRUE(IsWindowVisible(::GetDlgItem(GameWindow(), IDC_BTN_PAY)));
        // The page takes all below the band: from 27 to 600, 573 high. The control's rectangle is
        // measured inside the view, so it starts at 0, 0 and ends at 573.
        EXPECT_EQ(ChildRect(AFX_IDW_PANE_FIRST), CRect(0, 27, width, 600));
        EXPECT_EQ(control.objectRect, CRect(0, 0, width, 573));
    }
}

// The system's work area set for a while, then put back.
class ScopedWorkArea {
public:
    explicit ScopedWorkArea(RECT area) : m_saved(WorkArea()) {
        m_set = SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0) != FALSE;
    }
    ~ScopedWorkArea() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &m_saved, 0); }
    ScopedWorkArea(const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator=(const ScopedWorkArea&) = delete;
    bool IsSet() const { return m_set; }

private:
    RECT m_saved;
    bool m_set = false;
};

// Whatever size the system proposes, a maximised window stays inside the
// work area, here shrunk by a taskbar 40 px high along the bottom of a
// screen 730 px high or more: the window's height is 690 then, its width
// the screen's.
TEST_F(GameWindowTest, LimitsAMaximisedWindowToTheWorkArea) {
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    const ScopedWorkArea area({0, 0, screen, 690});
    ASSERT_TRUE(area.IsSet());
    ASSERT_EQ(CRect(WorkArea()), CRect(0, 0, screen, 690));
    const struct {
        SIZE proposed;
        CRect window;
    } kCases[] = {
        {{4000, 3000}, CRect(0, 0, screen, 690)},
        {{screen, 768}, CRect(0, 0, screen, 690)},
        {{1000, 600}, CRect(0, 0, 1000, 600)},
    };
    for (const auto& c : kCases) {
        SendMessageW(GameWindow(), WM_SIZE, SIZE_MAXIMIZED,
                     MAKELPARAM(c.proposed.cx, c.proposed.cy));
        CRect window;
        ::GetWindowRect(GameWindow(), &window);
        EXPECT_EQ(window, c.window)
            << c.proposed.cx << "x" << c.proposed.cy << " proposed, the window at " << window.left
            << "," << window.top << " " << window.Width() << "x" << window.Height();
    }
}

TEST_F(GameWindowTest, BandDoubleClickMaximisesAndRestoresWithTheFaces) {
    // The starting face is waited for, so that the later change of icon can be put down to the
    // double click.
    ASSERT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_MAXIMIZE));
    // Maximising goes through the window manager: however long a loaded
    // machine takes, the window's state is waited for, not a time.
    PostMessageW(GameWindow(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(300, 10));
    EXPECT_TRUE(wintest::PumpUntil([this] { return IsZoomed(GameWindow()) != FALSE; }, 10000));
    EXPECT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_RESTORE));
    // Both faces are checked, because a new icon drawn over the old one without the band repainted
    // between them could leave the pixels of both on screen.
    EXPECT_FALSE(ShowsIcon(IDC_BTN_MAXRESTORE, IDI_MAXIMIZE));

    // The point 300, 10 lies in the band, right of the logo strip that ends at 178 and left of the
    // link buttons.
    PostMessageW(GameWindow(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(300, 10));
    EXPECT_TRUE(wintest::PumpUntil([this] { return !IsZoomed(GameWindow()); }, 10000));
    CRect window;
    ::GetWindowRect(GameWindow(), &window);
    // Restoring has to give back the size the window noted as its normal one, not just any size
    // smaller than the screen.
    EXPECT_EQ(window.Width(), Game()->m_nNormalWidth);
    EXPECT_EQ(window.Height(), Game()->m_nNormalHeight);
    EXPECT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_MAXIMIZE));
    EXPECT_FALSE(ShowsIcon(IDC_BTN_MAXRESTORE, IDI_RESTORE));
}

TEST_F(GameWindowTest, DoubleClickBelowTheBandChangesNothing) {
    PostMessageW(GameWindow(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(300, 27));
    wintest::PumpFor(kNothingComesMs);
    EXPECT_FALSE(IsZoomed(GameWindow()));
    EXPECT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_MAXIMIZE));
}

// The same switch as the double click on the band, reached through the button's command; one
// button serves both ways and its face tells which comes next.
TEST_F(GameWindowTest, MaxRestoreButtonTogglesBySizeWithTheFaces) {
    Click(IDC_BTN_MAXRESTORE);
    EXPECT_TRUE(IsZoomed(GameWindow()));
    EXPECT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_RESTORE));
    Click(IDC_BTN_MAXRESTORE);
    EXPECT_FALSE(IsZoomed(GameWindow()));
    EXPECT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_MAXIMIZE));
}

TEST_F(GameWindowTest, MinimiseButtonMinimises) {
    Click(IDC_BTN_MINIMIZE);
    EXPECT_TRUE(IsIconic(GameWindow()));
    // An empty client area: the page gets no height, nothing is lost.
    EXPECT_EQ(ChildRect(AFX_IDW_PANE_FIRST).Height(), 0);
    // Restoring must lay the children out again from the new client size. The exit button stands
    // for the anchored ones: its place depends on the width, which was empty while minimised.
    ShowWindow(GameWindow(), SW_RESTORE);
    wintest::PumpFor(200);
    CRect client;
    ::GetClientRect(GameWindow(), &client);
    EXPECT_EQ(ChildRect(AFX_IDW_PANE_FIRST), CRect(0, 27, client.right, client.bottom));
    EXPECT_EQ(ChildRect(IDC_BTN_EXIT),
              AsRect(gamelayout::AnchoredButton(IDC_BTN_EXIT, client.right)));
}

TEST_F(GameWindowTest, LogoStripStartsNoCommand) {
    Click(IDC_BTN_LOGO);
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    EXPECT_FALSE(IsZoomed(GameWindow()));
    // The launcher counts hand-backs, so 0 means the click did not end the game.
    EXPECT_EQ(launcher.returns, 0);
}

// A window standing for the page's own window inside the view: it counts
// the keys and characters it receives.
int g_pageKeys = 0;
// The counters outlive a single test, so each case sets them to zero before posting its key.
int g_pageChars = 0;
// WM_CHAR is not posted by the test: it arises only when the message loop translates the key.
// Counting both messages shows that the key went through the loop in full and was not taken for
// dialog navigation.
LRESULT CALLBACK PageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN)
        ++g_pageKeys;
    if (message == WM_CHAR)
        ++g_pageChars;
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

// The parameter is a virtual key code.
class GameKeyTest : public GameWindowTest, public testing::WithParamInterface<WPARAM> {};

TEST_P(GameKeyTest, KeyReachesThePageOnceAndTheWindowStays) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &PageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TkTestPage";
    // When both keys are tested in one process, the second registration fails because the class
    // exists already; the first one goes on serving, so the result is not checked.
    RegisterClassW(&wc);
    HWND hView = ::GetDlgItem(GameWindow(), AFX_IDW_PANE_FIRST);
    HWND page = CreateWindowW(L"TkTestPage", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, hView,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    // The focus sits in a window inside the view, as it does when the player uses the page.
    SetFocus(page);
    g_pageKeys = 0;
    g_pageChars = 0;
    const WPARAM key = GetParam();
    // A key message carries the scan code in bits 16 to 23 and the repeat count in the low bits.
    // Enter has scan code 0x1C, so its key down is 0x001C0001; the key up adds the two top bits,
    // giving 0xC01C0001.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), 0)) << 16;
    // Posted and not sent, because only posted messages pass through the message loop, where a
    // dialog would catch Enter and Escape.
    PostMessageW(page, WM_KEYDOWN, key, scan | 1);
    PostMessageW(page, WM_KEYUP, key, scan | 0xC0000001);
    wintest::PumpFor(200);

    // Exactly one: a key both forwarded to the page and dispatched as usual would count twice, a
    // swallowed one not at all.
    EXPECT_EQ(g_pageKeys, 1);
    EXPECT_EQ(g_pageChars, 1);
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    EXPECT_EQ(launcher.returns, 0);
    DestroyWindow(page);
}

INSTANTIATE_TEST_SUITE_P(Keys, GameKeyTest, testing::Values(VK_RETURN, VK_ESCAPE),
                         [](const testing::TestParamInfo<WPARAM>& info) {
                             // Covers just the two keys listed. A further key needs a name of its
                             // own, as gtest does not accept the same name twice.
                             return std::string(info.param == VK_RETURN ? "Enter" : "Escape");
                         });

TEST_F(GameWindowTest, DialogCancelCommandKeepsTheWindow) {
    // A dialog turns Escape into IDCANCEL and Enter into IDOK, and by default either closes it.
    // Here both commands must leave the window open, wherever they come from.
    PostMessageW(GameWindow(), WM_COMMAND, IDCANCEL, 0);
    PostMessageW(GameWindow(), WM_COMMAND, IDOK, 0);
    wintest::PumpFor(200);
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    EXPECT_EQ(launcher.returns, 0);
}

} // namespace
} // namespace gametest
