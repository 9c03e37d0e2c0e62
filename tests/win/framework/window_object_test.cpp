// Window and GDI objects of the framework: what a window-less object may
// do, what a window made through the object sees first, the stand-ins of
// GDI handles, and messages that the system gives top-level windows only.
#include "framework/gdi.h"
#include "framework/win_app.h"
#include "framework/wnd.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A visible top-level window that counts how often it is painted.
class CCountingWnd : public CWnd {
public:
    int m_nPaints = 0;
    int m_nColourChanges = 0;
    void OnPaint() {
        ++m_nPaints;
        CPaintDC dc(this);
    }
    void OnSysColorChange() { ++m_nColourChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingWnd, CWnd)
ON_WM_PAINT()
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

TEST(WindowObjectTest, InvalidatingWithoutAWindowRepaintsNoWindow) {
    CCountingWnd shown;
    ASSERT_TRUE(shown.CreateEx(0, nullptr, "shown", WS_POPUP | WS_VISIBLE, CRect(50, 50, 250, 200),
                               nullptr, 0));
    wintest::PumpFor(200);
    // The counter sees a repaint of this window when there is one.
    shown.m_nPaints = 0;
    shown.Invalidate();
    wintest::PumpFor(100);
    ASSERT_EQ(shown.m_nPaints, 1);

    shown.m_nPaints = 0;
    CWnd none;
    none.Invalidate();
    none.InvalidateRect(nullptr, FALSE);
    wintest::PumpFor(200);
    EXPECT_EQ(shown.m_nPaints, 0);
    shown.DestroyWindow();
}

std::vector<std::string> g_seen;

// Records the first messages of its window and when its set-up ran.
class CFirstMessagesWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCCREATE)
            g_seen.push_back("WM_NCCREATE");
        else if (message == WM_CREATE)
            g_seen.push_back("WM_CREATE");
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    void PreSubclassWindow() override {
        g_seen.push_back(m_hWnd ? "set-up with its window" : "set-up without a window");
    }
};

TEST(WindowObjectTest, WindowMadeThroughTheObjectIsSetUpBeforeItsFirstMessage) {
    g_seen.clear();
    CFirstMessagesWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "made", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(g_seen,
              (std::vector<std::string>{"set-up with its window", "WM_NCCREATE", "WM_CREATE"}));
    wnd.DestroyWindow();
}

TEST(WindowObjectTest, SystemColourChangeOfATopLevelWindowReachesEachDescendantOnce) {
    CCountingWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CCountingWnd child;
    ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    CCountingWnd grandchild;
    ASSERT_TRUE(
        grandchild.Create(nullptr, "grandchild", WS_VISIBLE, CRect(0, 0, 50, 50), &child, 2));
    top.SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(top.m_nColourChanges, 1);
    EXPECT_EQ(child.m_nColourChanges, 1);
    EXPECT_EQ(grandchild.m_nColourChanges, 1);
    top.DestroyWindow();
}

TEST(GdiObjectTest, SelectingNoObjectSelectsNothing) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    const HGDIOBJ before = GetCurrentObject(dc, OBJ_PEN);
    CPen empty;
    EXPECT_EQ(dc.SelectObject(nullptr), nullptr);
    EXPECT_EQ(dc.SelectObject(&empty), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), before);
    // A real object still goes in and hands back the one before it.
    CPen red(PS_SOLID, 0, RGB(255, 0, 0));
    CGdiObject* previous = dc.SelectObject(&red);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->GetSafeHandle(), before);
    EXPECT_EQ(dc.SelectObject(previous)->GetSafeHandle(), red.GetSafeHandle());
}

// At idle a stand-in goes exactly when its object has gone.
TEST(GdiObjectTest, StandInsOfDeletedObjectsGoAtIdleAndThoseOfLiveOnesStay) {
    struct Case {
        const char* name;
        bool deleteObject;
        bool standInStays;
    } const cases[] = {{"deleted pen", true, false}, {"live pen", false, true}};
    for (const Case& c : cases) {
        HPEN pen = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
        CGdiObject* standIn = CGdiObject::FromHandle(pen);
        ASSERT_EQ(CGdiObject::FromHandle(pen), standIn) << c.name; // one per handle
        if (c.deleteObject)
            DeleteObject(pen);
        DropTemporaryObjects();
        EXPECT_EQ(CGdiObject::FindStandIn(pen) == standIn, c.standInStays) << c.name;
        if (c.standInStays) {
            EXPECT_EQ(standIn->GetSafeHandle(), pen) << c.name;
        }
        if (!c.deleteObject)
            DeleteObject(pen);
        DropTemporaryObjects();
    }
}

} // namespace
