// The skinned button with real windows, real input and pixels read back
// from the screen.
#include "controls/skin_button.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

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

    CTestParent m_parent;
    CSkinButton m_button;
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
    m_button.SetIcons(LoadIconResource(IDI_HOME_HOT), LoadIconResource(IDI_HOME));
    m_button.EnableTransparentDrawing();
    m_button.EnableHoverBorder(FALSE);
    m_button.SetWindowPos(nullptr, 0, 0, 38, 18, SWP_NOMOVE | SWP_NOZORDER);
    Show();
    const HICON hot = LoadIconResource(IDI_HOME_HOT);
    const HICON normal = LoadIconResource(IDI_HOME);
    const auto hotPixels = wintest::IconPixels(hot, 38, 18);
    const auto normalPixels = wintest::IconPixels(normal, 38, 18);
    // A pixel that both icons cover fully and colour differently.
    int at = -1;
    for (size_t i = 0; i < hotPixels.size() && at < 0; ++i)
        if (hotPixels[i] >> 24 == 0xFF && normalPixels[i] >> 24 == 0xFF &&
            AsColorRef(hotPixels[i]) != AsColorRef(normalPixels[i]))
            at = static_cast<int>(i);
    ASSERT_GE(at, 0);
    const int x = at % 38;
    const int y = at / 38;
    EXPECT_EQ(Pixel(x, y), AsColorRef(normalPixels[static_cast<size_t>(at)]));

    POINT centre = {19, 9};
    ClientToScreen(m_button, &centre);
    SetCursorPos(centre.x, centre.y);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return Pixel(x, y) == AsColorRef(hotPixels[static_cast<size_t>(at)]); }, 3000));

    SetCursorPos(centre.x + 200, centre.y + 150);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return Pixel(x, y) == AsColorRef(normalPixels[static_cast<size_t>(at)]); }, 3000));
    DestroyIcon(hot);
    DestroyIcon(normal);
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

TEST_F(SkinButtonTest, DisablingMovesTheFocusToTheNextTabStop) {
    Show();
    m_button.SetFocus();
    m_button.EnableWindow(FALSE);
    EXPECT_EQ(GetFocus(), m_hSecond);
}

TEST_F(SkinButtonTest, DisablingTheOnlyTabStopMovesTheFocusToTheParent) {
    DestroyWindow(m_hSecond);
    Show();
    m_button.SetFocus();
    m_button.EnableWindow(FALSE);
    EXPECT_EQ(GetFocus(), m_parent.m_hWnd);
}

TEST_F(SkinButtonTest, CheckStateStaysUnchecked) {
    m_button.SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(m_button.SendMessage(BM_GETCHECK), BST_UNCHECKED);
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

TEST_F(SkinButtonTest, SettingIconsAgainDestroysTheOnesHeld) {
    HICON first = LoadIconResource(IDI_HOME_HOT);
    m_button.SetIcons(first, nullptr);
    m_button.SetIcons(LoadIconResource(IDI_PAY_HOT), nullptr);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(first, &info));
}

} // namespace
