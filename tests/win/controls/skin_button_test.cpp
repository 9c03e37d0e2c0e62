// The skinned button with real windows, real input and pixels read back
// from the screen.
#include "controls/skin_button.h"
#include "framework/dialog_ex.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr COLORREF kParentColour = RGB(40, 90, 160);
constexpr COLORREF kOtherParentColour = RGB(150, 40, 60);
constexpr UINT kFirstId = 300;
constexpr UINT kSecondId = 301;

// A top-level window that paints itself in one colour and counts the
// clicks its buttons report.
class CTestParent : public CWnd {
public:
    COLORREF m_colour = kParentColour;
    int m_nClicks = 0;

    BOOL OnEraseBkgnd(CDC* pDC) {
        CRect rect;
        GetClientRect(&rect);
        pDC->FillSolidRect(&rect, m_colour);
        return TRUE;
    }
    void OnClicked() { ++m_nClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestParent, CWnd)
ON_WM_ERASEBKGND()
ON_BN_CLICKED(kFirstId, &CTestParent::OnClicked)
END_MESSAGE_MAP()

// The button under test, with a look at the one pointer it keeps and a
// count of the pointer moves that reach it.
class CWatchedButton : public CSkinButton {
public:
    CGdiObject* KeptBitmap() const { return m_pOldSnapshotBitmap; }
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->hwnd == m_hWnd && pMsg->message == WM_MOUSEMOVE) {
            ++m_nMoves;
            if (pMsg->wParam & MK_LBUTTON)
                ++m_nDragMoves;
        }
        return CSkinButton::PreTranslateMessage(pMsg);
    }
    int m_nMoves = 0;
    int m_nDragMoves = 0;
};

HICON LoadIconResource(UINT id) {
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id),
                                         IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

COLORREF AsColorRef(DWORD bgra) {
    return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

class SkinButtonTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_parent.CreateEx(WS_EX_TOPMOST, nullptr, "skin button test", WS_POPUP,
                                      CRect(100, 100, 400, 300), nullptr, 0));
        m_hFirst = MakeButton(kFirstId, 20, 20, 40, 30);
        m_hSecond = MakeButton(kSecondId, 100, 20, 40, 30);
        ASSERT_TRUE(m_button.SubclassDlgItem(kFirstId, &m_parent));
    }

    // Shown only once the button is configured, as a window shows itself
    // after its initialisation: the first paint finds the parent's face.
    void Show() {
        m_parent.ShowWindow(SW_SHOW);
        SetForegroundWindow(m_parent);
        wintest::PumpFor(200);
    }
    void TearDown() override { m_parent.DestroyWindow(); }

    HWND MakeButton(UINT id, int x, int y, int w, int h) {
        return CreateWindowExW(0, L"BUTTON", L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, w, h,
                               m_parent, reinterpret_cast<HMENU>(UINT_PTR{id}), nullptr, nullptr);
    }

    void Repaint() {
        m_button.Invalidate();
        m_button.UpdateWindow();
        wintest::PumpFor(100);
    }

    // The parent first, then its children, as after being uncovered.
    void RedrawAll() {
        RedrawWindow(m_parent, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        wintest::PumpFor(100);
    }

    COLORREF Pixel(int x, int y) { return wintest::ClientPixel(m_button, x, y); }

    // Gives the button the home icons at their size and finds a pixel that
    // both cover fully and colour differently: it tells which one shows.
    struct IconProbe {
        int x = -1;
        int y = -1;
        COLORREF hot = 0;
        COLORREF normal = 0;
    };
    IconProbe SetHoverIcons() {
        m_button.SetIcons(LoadIconResource(IDI_HOME_HOT), LoadIconResource(IDI_HOME));
        m_button.EnableTransparentDrawing();
        m_button.EnableHoverBorder(FALSE);
        m_button.SetWindowPos(nullptr, 0, 0, 38, 18, SWP_NOMOVE | SWP_NOZORDER);
        const HICON hot = LoadIconResource(IDI_HOME_HOT);
        const HICON normal = LoadIconResource(IDI_HOME);
        const auto hotPixels = wintest::IconPixels(hot, 38, 18);
        const auto normalPixels = wintest::IconPixels(normal, 38, 18);
        DestroyIcon(hot);
        DestroyIcon(normal);
        IconProbe probe;
        for (size_t i = 0; i < hotPixels.size(); ++i)
            if (hotPixels[i] >> 24 == 0xFF && normalPixels[i] >> 24 == 0xFF &&
                AsColorRef(hotPixels[i]) != AsColorRef(normalPixels[i])) {
                probe = {static_cast<int>(i % 38), static_cast<int>(i / 38),
                         AsColorRef(hotPixels[i]), AsColorRef(normalPixels[i])};
                break;
            }
        return probe;
    }

    // A point of a window's client area in screen coordinates.
    static POINT OnScreen(HWND hWnd, int x, int y) {
        POINT p = {x, y};
        ClientToScreen(hWnd, &p);
        return p;
    }
    static std::string At(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

    CTestParent m_parent;
    CWatchedButton m_button;
    HWND m_hFirst = nullptr;
    HWND m_hSecond = nullptr;
};

TEST_F(SkinButtonTest, NonFlatButtonDrawsTheFourLineRaisedBorderAtItsEdges) {
    m_button.EnableTransparentDrawing();
    m_button.SetFlatStyle(FALSE);
    Show();
    SetFocus(m_parent); // no focus rectangle in this picture
    Repaint();
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF light = GetSysColor(COLOR_3DLIGHT);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    struct Expect {
        int x, y;
        COLORREF colour;
    } const expected[] = {{0, 10, highlight},     {10, 0, highlight},      {38, 0, highlight},
                          {0, 0, highlight},      {1, 10, light},          {10, 1, light},
                          {38, 1, shadow},        {1, 1, light},           {10, 29, dark},
                          {39, 10, dark},         {39, 0, dark},           {0, 29, dark},
                          {10, 28, shadow},       {38, 10, shadow},        {1, 28, shadow},
                          {2, 10, kParentColour}, {10, 10, kParentColour}, {37, 27, kParentColour}};
    for (const Expect& e : expected)
        EXPECT_EQ(Pixel(e.x, e.y), e.colour) << "at " << e.x << "," << e.y;
}

TEST_F(SkinButtonTest, PressedNonFlatButtonDrawsOnlyTheShadowFrame) {
    m_button.EnableTransparentDrawing();
    m_button.SetFlatStyle(FALSE);
    Show();
    SetFocus(m_hSecond);
    m_button.SendMessage(BM_SETSTATE, TRUE);
    Repaint();
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (const POINT p : {POINT{0, 10}, POINT{10, 0}, POINT{39, 10}, POINT{10, 29}, POINT{0, 0}})
        EXPECT_EQ(Pixel(p.x, p.y), shadow) << p.x << "," << p.y;
    for (const POINT p : {POINT{1, 10}, POINT{10, 1}, POINT{38, 10}, POINT{10, 28}})
        EXPECT_EQ(Pixel(p.x, p.y), kParentColour) << p.x << "," << p.y;
}

TEST_F(SkinButtonTest, FocusedNonFlatButtonDrawsTheFocusRectangleThreePixelsInside) {
    m_button.EnableTransparentDrawing();
    m_button.SetFlatStyle(FALSE);
    Show();
    m_button.SetFocus();
    Repaint();
    int onEdge = 0;
    int beside = 0;
    for (int y = 5; y < 25; ++y) {
        onEdge += Pixel(3, y) != kParentColour;
        onEdge += Pixel(36, y) != kParentColour;
        beside += Pixel(2, y) != kParentColour && Pixel(2, y) != GetSysColor(COLOR_3DLIGHT);
        beside += Pixel(4, y) != kParentColour;
        beside += Pixel(35, y) != kParentColour;
        beside += Pixel(37, y) != kParentColour && Pixel(37, y) != GetSysColor(COLOR_BTNSHADOW);
    }
    EXPECT_GE(onEdge, 20); // dotted: every other pixel at least
    EXPECT_EQ(beside, 0);
}

TEST_F(SkinButtonTest, FocusedFlatButtonDrawsNoFocusRectangle) {
    m_button.EnableTransparentDrawing();
    Show();
    m_button.SetFocus();
    Repaint();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; x += 3)
            ASSERT_EQ(Pixel(x, y), kParentColour) << x << "," << y;
}

TEST_F(SkinButtonTest, FlatButtonShowsItsHotIconUnderThePointerAndNotAfterItLeaves) {
    const IconProbe probe = SetHoverIcons();
    ASSERT_GE(probe.x, 0);
    Show();
    EXPECT_EQ(Pixel(probe.x, probe.y), probe.normal);

    const POINT centre = OnScreen(m_button, 19, 9);
    SetCursorPos(centre.x, centre.y);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    EXPECT_TRUE(wintest::PumpUntil([&] { return Pixel(probe.x, probe.y) == probe.hot; }, 3000));

    SetCursorPos(centre.x + 200, centre.y + 150);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    EXPECT_TRUE(wintest::PumpUntil([&] { return Pixel(probe.x, probe.y) == probe.normal; }, 3000));
}

// The real X pointer: the press, the grab and the moves come from the X
// server and the window manager as a player's hand makes them.
TEST_F(SkinButtonTest, PressOutsideDraggedOntoAFlatButtonDoesNotMakeItHot) {
    const IconProbe probe = SetHoverIcons();
    ASSERT_GE(probe.x, 0);
    Show();
    const POINT outside = OnScreen(m_parent, 200, 150);
    const POINT over = OnScreen(m_button, 19, 9);
    const POINT further = OnScreen(m_button, 21, 10);
    ASSERT_TRUE(wintest::RunXdotool("mousemove " + At(outside) +
                                    " sleep 0.2 mousedown 1 sleep 0.2 "
                                    "mousemove " +
                                    At(over) + " sleep 0.2 mousemove " + At(further)));
    ASSERT_TRUE(wintest::WaitForPointerAt(further.x, further.y));
    wintest::PumpFor(300);
    EXPECT_GT(m_button.m_nDragMoves, 0); // the dragged pointer did reach it
    EXPECT_EQ(Pixel(probe.x, probe.y), probe.normal);
    wintest::RunXdotool("mouseup 1 mousemove " + At(outside));
    wintest::WaitForPointerAt(outside.x, outside.y);
    wintest::PumpFor(200);
}

TEST_F(SkinButtonTest, DraggingThePointerOffAHotPressedButtonClearsTheHotState) {
    const IconProbe probe = SetHoverIcons();
    ASSERT_GE(probe.x, 0);
    Show();
    const POINT over = OnScreen(m_button, 19, 9);
    const POINT off = OnScreen(m_parent, 200, 150);
    ASSERT_TRUE(wintest::RunXdotool("mousemove " + At(over) + " sleep 0.3 mousedown 1"));
    ASSERT_TRUE(wintest::PumpUntil([&] { return m_button.GetState() & BST_PUSHED; }));
    wintest::PumpFor(200);
    // Pressed: the hot icon, shifted one pixel right and down.
    EXPECT_EQ(Pixel(probe.x + 1, probe.y + 1), probe.hot);
    ASSERT_TRUE(wintest::RunXdotool("mousemove " + At(off)));
    ASSERT_TRUE(wintest::WaitForPointerAt(off.x, off.y));
    wintest::PumpFor(300);
    // Still held, yet neither pressed nor hot: the normal icon in place.
    EXPECT_EQ(Pixel(probe.x, probe.y), probe.normal);
    wintest::RunXdotool("mouseup 1");
    wintest::PumpFor(300);
    EXPECT_EQ(Pixel(probe.x, probe.y), probe.normal);
}

TEST_F(SkinButtonTest, NonFlatButtonNeverBecomesHot) {
    const IconProbe probe = SetHoverIcons();
    ASSERT_GE(probe.x, 0);
    m_button.SetFlatStyle(FALSE);
    Show();
    SetFocus(m_hSecond); // no focus rectangle over the probe
    const POINT centre = OnScreen(m_button, 19, 9);
    SetCursorPos(centre.x, centre.y);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    ASSERT_TRUE(wintest::PumpUntil([&] { return m_button.m_nMoves > 0; }, 3000));
    wintest::PumpFor(200);
    EXPECT_EQ(Pixel(probe.x, probe.y), probe.normal);
    SetCursorPos(centre.x + 200, centre.y + 150);
}

TEST_F(SkinButtonTest, DisabledButtonDrawsTheDisabledIconAndNeverBecomesHot) {
    const IconProbe probe = SetHoverIcons();
    ASSERT_GE(probe.x, 0);
    m_button.EnableWindow(FALSE);
    Show();
    // What the platform's disabled style makes of the normal icon on the
    // parent's face.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 38, 18);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT all = {0, 0, 38, 18};
    HBRUSH face = CreateSolidBrush(kParentColour);
    FillRect(memory, &all, face);
    DeleteObject(face);
    const HICON normal = LoadIconResource(IDI_HOME);
    DrawStateW(memory, nullptr, nullptr, reinterpret_cast<LPARAM>(normal), 0, 0, 0, 38, 18,
               DST_ICON | DSS_DISABLED);
    DestroyIcon(normal);
    auto expectDisabledLook = [&] {
        int differing = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 38; ++x)
                differing += Pixel(x, y) != GetPixel(memory, x, y);
        EXPECT_EQ(differing, 0);
    };
    expectDisabledLook();
    EXPECT_NE(Pixel(probe.x, probe.y), probe.normal);

    const POINT centre = OnScreen(m_button, 19, 9);
    SetCursorPos(centre.x, centre.y);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    // The move reaches the parent instead: the platform gives a disabled
    // window no mouse input.
    wintest::PumpFor(400);
    EXPECT_EQ(m_button.m_nMoves, 0);
    expectDisabledLook();
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    SetCursorPos(centre.x + 200, centre.y + 150);
}

TEST_F(SkinButtonTest, DoubleClickGivesTheParentTwoClicks) {
    Show();
    const LPARAM point = MAKELPARAM(5, 5);
    // The order in which the system delivers a quick pair of clicks.
    m_button.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    m_button.PostMessage(WM_LBUTTONUP, 0, point);
    m_button.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    m_button.PostMessage(WM_LBUTTONUP, 0, point);
    wintest::PumpFor(200);
    EXPECT_EQ(m_parent.m_nClicks, 2);
}

TEST_F(SkinButtonTest, DisablingMovesTheFocusToTheNextTabStopOrElseToTheParent) {
    struct Case {
        bool secondTabStop;
        HWND expected;
    } const cases[] = {{true, m_hSecond}, {false, m_parent.m_hWnd}};
    Show();
    for (const Case& c : cases) {
        SetWindowLongW(m_hSecond, GWL_STYLE,
                       c.secondTabStop ? GetWindowLongW(m_hSecond, GWL_STYLE) | WS_TABSTOP
                                       : GetWindowLongW(m_hSecond, GWL_STYLE) & ~WS_TABSTOP);
        m_button.EnableWindow(TRUE);
        m_button.SetFocus();
        ASSERT_EQ(GetFocus(), m_button.m_hWnd);
        m_button.EnableWindow(FALSE);
        EXPECT_EQ(GetFocus(), c.expected) << "second is a tab stop: " << c.secondTabStop;
    }
}

// An owner-drawn control keeps no check state of its own, so the control
// is made a check box underneath: only the button's own handling of the
// check messages still keeps it unchecked.
TEST_F(SkinButtonTest, CheckStateStaysUncheckedWhateverTheControlUnderneath) {
    SetWindowLongW(m_button, GWL_STYLE,
                   (GetWindowLongW(m_button, GWL_STYLE) & ~BS_TYPEMASK) | BS_CHECKBOX);
    m_button.SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(m_button.SendMessage(BM_GETCHECK), BST_UNCHECKED);
    // The check never reached the control.
    EXPECT_EQ(m_button.GetState() & BST_CHECKED, 0u);
}

TEST_F(SkinButtonTest, ControlBecomesOwnerDrawnPushButton) {
    EXPECT_EQ(m_button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_EQ(m_button.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON, DLGC_UNDEFPUSHBUTTON);
}

TEST_F(SkinButtonTest, SystemColourChangeUndoesBrighteningOfThePressedFill) {
    // Opaque drawing shows the hot colour while pressed.
    m_button.BrightenColor();
    Show();
    m_button.SendMessage(BM_SETSTATE, TRUE);
    Repaint();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_NE(Pixel(20, 15), face);
    m_button.SendMessage(WM_SYSCOLORCHANGE);
    Repaint();
    EXPECT_EQ(Pixel(20, 15), face);
}

TEST_F(SkinButtonTest, SnapshotIsReusedUntilASystemColourChangeDropsIt) {
    m_button.EnableTransparentDrawing();
    Show();
    EXPECT_EQ(Pixel(20, 15), kParentColour);
    m_parent.m_colour = kOtherParentColour;
    RedrawAll();
    EXPECT_EQ(wintest::ClientPixel(m_parent, 5, 5), kOtherParentColour);
    EXPECT_EQ(Pixel(20, 15), kParentColour);
    m_button.SendMessage(WM_SYSCOLORCHANGE);
    RedrawAll();
    EXPECT_EQ(Pixel(20, 15), kOtherParentColour);
}

TEST_F(SkinButtonTest, UnreadableNormalIconVoidsTheHotIconToo) {
    HICON hot = LoadIconResource(IDI_HOME_HOT);
    EXPECT_EQ(m_button.SetIcons(hot, reinterpret_cast<HICON>(UINT_PTR{0xDEAD0})), 1u);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(hot, &info));
}

TEST_F(SkinButtonTest, NormalIconWithoutAHotOneGivesNoImageAndIsDestroyed) {
    m_button.EnableTransparentDrawing();
    HICON normal = LoadIconResource(IDI_HOME);
    EXPECT_EQ(m_button.SetIcons(nullptr, normal), 0u);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(normal, &info));
    m_button.SetWindowPos(nullptr, 0, 0, 38, 18, SWP_NOMOVE | SWP_NOZORDER);
    Show();
    int drawn = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 38; ++x)
            drawn += Pixel(x, y) != kParentColour;
    EXPECT_EQ(drawn, 0);
}

TEST_F(SkinButtonTest, UnreadableHotIconVoidsTheNormalIconToo) {
    HICON normal = LoadIconResource(IDI_HOME);
    EXPECT_EQ(m_button.SetIcons(reinterpret_cast<HICON>(UINT_PTR{0xDEAD0}), normal), 1u);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(normal, &info));
}

TEST_F(SkinButtonTest, SettingIconsAgainDestroysTheOnesHeld) {
    HICON first = LoadIconResource(IDI_HOME_HOT);
    m_button.SetIcons(first, nullptr);
    m_button.SetIcons(LoadIconResource(IDI_PAY_HOT), nullptr);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(first, &info));
}

// A non-flat button makes three pens on every paint; what stands in for
// them must go with them, while the bitmap kept from the snapshot context
// stays reachable through the pointer the button holds.
TEST_F(SkinButtonTest, ManyPaintsLeaveNoStandInsBehindAndTheKeptOneLives) {
    m_button.EnableTransparentDrawing();
    m_button.SetFlatStyle(FALSE);
    Show();
    SetFocus(m_hSecond);
    Repaint();
    CGdiObject* kept = m_button.KeptBitmap();
    ASSERT_NE(kept, nullptr);
    HDC fresh = CreateCompatibleDC(nullptr);
    HGDIOBJ defaultBitmap = GetCurrentObject(fresh, OBJ_BITMAP);
    DeleteDC(fresh);
    const std::size_t after1 = CGdiObject::StandInCount();
    for (int i = 0; i < 60; ++i) {
        m_button.Invalidate();
        m_button.UpdateWindow();
        wintest::PumpMessages(); // idle after each paint
    }
    EXPECT_LE(CGdiObject::StandInCount(), after1);
    // Still the stand-in of the context's own first bitmap, the same object.
    EXPECT_EQ(CGdiObject::FindStandIn(defaultBitmap), kept);
    EXPECT_EQ(kept->GetSafeHandle(), defaultBitmap);
    // Selected back when the snapshot goes, the button's bitmap leaves.
    m_button.EnableTransparentDrawing();
    Repaint();
}

TEST_F(SkinButtonTest, ButtonMadeByCreateIsOwnerDrawnToo) {
    CWatchedButton made;
    ASSERT_TRUE(made.Create("BUTTON", "caption", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                            CRect(20, 80, 60, 110), &m_parent, kSecondId + 1));
    made.EnableTransparentDrawing();
    EXPECT_EQ(made.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_EQ(made.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
    Show();
    made.Invalidate();
    made.UpdateWindow();
    wintest::PumpFor(100);
    // No caption, no face: the parent shows through all of it.
    int drawn = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            drawn += wintest::ClientPixel(made, x, y) != kParentColour;
    EXPECT_EQ(drawn, 0);
}

// The system tells top-level windows of a colour change; a dialog's
// skinned buttons must hear of it too.
class CColourDialog : public CDialogEx {
public:
    CColourDialog() : CDialogEx(IDD_LAUNCHER) {}
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        m_button.SubclassDlgItem(IDC_LAUNCHER_CLOSE, this);
        m_button.BrightenColor();
        return TRUE;
    }
    CSkinButton m_button;
};

TEST(SkinButtonInDialogTest, SystemColourChangeReachesTheButtonsOfADialog) {
    CColourDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_LAUNCHER));
    dialog.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    HWND button = GetDlgItem(dialog, IDC_LAUNCHER_CLOSE);
    // Pressed, the opaque button shows its hot fill: brightened until the
    // colours are read again.
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    wintest::PumpFor(200);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(wintest::ClientPixel(button, 8, 8), face);
    // As the system delivers it: to the top-level window only.
    dialog.SendMessage(WM_SYSCOLORCHANGE);
    InvalidateRect(button, nullptr, TRUE);
    UpdateWindow(button);
    wintest::PumpFor(200);
    EXPECT_EQ(wintest::ClientPixel(button, 8, 8), face);
    dialog.DestroyWindow();
}

} // namespace
