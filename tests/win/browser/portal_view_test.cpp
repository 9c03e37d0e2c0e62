// The portal view against a double of the control: when it shows itself, its
// silent mode, its keys, and its life inside the launcher.
#include "browser/my_html_view.h"
#include "framework/command_ids.h"
#include "launcher/launcher_dlg.h"
#include "operator_hosts.h"
#include "res/resource.h"
#include "tests/win/support/fake_browser_control.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using wintest::FakeBrowserControl;

class PortalViewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE,
                                    CRect(0, 0, 700, 500), nullptr, 0));
        view = new CMyHtmlView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0),
                                 &parent, AFX_IDW_PANE_FIRST));
        // Gives the view its real size and hides it in one call, as it was created visible and
        // empty. From here on only the view's own code can show it.
        view->SetWindowPos(&CWnd::wndTop, 50, 40, 590, 408, SWP_HIDEWINDOW);
        wintest::PumpFor(50);
        // Clears the repaint area left over from creation and placing, so that a later update area
        // can only come from the event under test.
        ValidateRect(view->m_hWnd, nullptr);
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
        // Drop the characters translated by the view, unread.
        MSG msg;
        // These messages wait in the thread's queue, which the tests share; left there, they could
        // be counted by the next key test.
        while (PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
        }
    }
    bool WholeViewAwaitsRepaint() const {
        RECT update = {};
        RECT client = {};
        ::GetClientRect(view->m_hWnd, &client);
        // FALSE keeps the query from erasing the background, and asking doesn't validate anything.
        // With no update area the call returns 0, so the comparison isn't reached.
        return GetUpdateRect(view->m_hWnd, &update, FALSE) && CRect(update) == client;
    }

    FakeBrowserControl control;
    wintest::ScopedBrowserControl scope{control};
    CWnd parent;
    CMyHtmlView* view = nullptr;
};

// Status text and a completed document must neither show the view nor mark it for repainting; only
// a completed navigation does both.
TEST_F(PortalViewTest, HiddenUntilTheFirstCompletedNavigation) {
    control.StatusTextChange(L"Start downloading http://portal/");
    control.DocumentComplete(L"http://portal/");
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_FALSE(WholeViewAwaitsRepaint());

    control.NavigateComplete2(L"http://portal/orvikwd");
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_TRUE(WholeViewAwaitsRepaint());
}

TEST_F(PortalViewTest, FramesCompletionShowsAndRepaintsLikeThePagesOwn) {
    control.FrameNavigateComplete2(L"http://portal/frame.html");
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_TRUE(WholeViewAwaitsRepaint());
}

TEST_F(PortalViewTest, LaterCompletionsRepaintAgain) {
    control.NavigateComplete2(L"http://portal/1");
    wintest::PumpFor(50);
    // The view is already visible here and its update area is emptied, so a repaint seen below
    // can't be a side effect of showing the window.
    ValidateRect(view->m_hWnd, nullptr);
    control.NavigateComplete2(L"http://portal/2");
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_TRUE(WholeViewAwaitsRepaint());
}

// Three completions, one of them a frame's, must give three calls: the mode is set again each
// time, not just at the first.
TEST_F(PortalViewTest, SilentIsSetAtEveryCompletedNavigation) {
    EXPECT_TRUE(control.silentCalls.empty());
    control.NavigateComplete2(L"http://portal/1");
    control.FrameNavigateComplete2(L"http://portal/f");
    control.NavigateComplete2(L"http://portal/2");
    EXPECT_EQ(control.silentCalls,
              (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE}));
}

TEST_F(PortalViewTest, BackgroundIsNeverErased) {
    HDC dc = GetDC(view->m_hWnd);
    // A nonzero answer tells Windows that the background has been dealt with, so it isn't painted
    // over before the page is drawn.
    EXPECT_EQ(view->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ReleaseDC(view->m_hWnd, dc);
}

struct KeyCase {
    const char* name;
    UINT message;
    WPARAM key;
    std::vector<WPARAM> chars; // characters the view's pre-translation produces
    BOOL handled;              // kept from the message loop's own translation
};

class PortalViewKeyTest : public PortalViewTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(PortalViewKeyTest, OnlyEnterAndEscapeKeyDownsAreTranslatedBeforeTheBaseAndKept) {
    const KeyCase& c = GetParam();
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(c.key), MAPVK_VK_TO_VSC);
    // Builds the key data as Windows lays it out: a repeat count of 1 in the low word, the scan
    // code from bit 16, and for a key-up bits 30 and 31, which say that the key was down and is
    // now being released.
    const LPARAM lParam =
        1 | (static_cast<LPARAM>(scan) << 16) | (c.message == WM_KEYUP ? (3LL << 30) : 0);
    MSG msg = {view->m_hWnd, c.message, c.key, lParam, 0, {}};
    MSG pending;
    // Empties the queue of older characters, so that those read below come from this one message.
    while (PeekMessageW(&pending, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }

    EXPECT_EQ(view->PreTranslateMessage(&msg), c.handled);

    // The base offered the key to the control after the translation.
    ASSERT_EQ(control.acceleratorsOffered.size(), 1u);
    // The double notes whether a character was already waiting when it was offered the key. That
    // proves the order: the view translates first and calls the base afterwards.
    EXPECT_EQ(control.charPendingAtAccelerator.front(), !c.chars.empty());
    std::vector<WPARAM> chars;
    while (PeekMessageW(&pending, view->m_hWnd, WM_CHAR, WM_CHAR, PM_REMOVE))
        chars.push_back(pending.wParam);
    EXPECT_EQ(chars, c.chars);
}

// Enter and Escape are translated by the view, so TRUE has to come back: with FALSE the message
// loop would translate them again and a second character would follow. Other keys give FALSE and
// no character, leaving the translation to the loop.
INSTANTIATE_TEST_SUITE_P(Keys, PortalViewKeyTest,
                         testing::Values(KeyCase{"EnterDown", WM_KEYDOWN, VK_RETURN, {'\r'}, TRUE},
                                         KeyCase{"EscapeDown", WM_KEYDOWN, VK_ESCAPE, {0x1B}, TRUE},
                                         KeyCase{"EnterUp", WM_KEYUP, VK_RETURN, {}, FALSE},
                                         KeyCase{"EscapeUp", WM_KEYUP, VK_ESCAPE, {}, FALSE},
                                         KeyCase{"LetterDown", WM_KEYDOWN, 'A', {}, FALSE},
                                         KeyCase{"SpaceDown", WM_KEYDOWN, VK_SPACE, {}, FALSE}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PortalViewClassTest, IsMadeByItsRunTimeClassName) {
    const CRuntimeClass* cls = CRuntimeClass::FromName("CMyHtmlView");
    ASSERT_NE(cls, nullptr);
    // Compares with the direct base, which is stricter than IsKindOf: a class put in between would
    // fail here.
    EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(CHtmlView));
    CObject* object = cls->CreateObject();
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CMyHtmlView)));
    delete object;
}

// --- In the launcher ----------------------------------------------------------

class LauncherPortalTest : public testing::Test {
protected:
    // Runs the launcher; `inside` runs in its modal loop once it is up.
    INT_PTR RunLauncher(std::function<void(CLauncherDlg&)> inside) {
        CLauncherDlg dlg;
        // Has to be arranged before DoModal, which doesn't return until the dialog ends. `inside`
        // must therefore close the launcher itself, and the objects captured by reference stay
        // alive because this function is still waiting in DoModal.
        wintest::RunInLoop([&] { inside(dlg); });
        return dlg.DoModal();
    }
    static CMyHtmlView* PortalViewOf(CWnd& launcher) {
        // Looks only among windows that have a lasting C++ object, so no temporary wrapper can
        // come back. The class check after it is what makes the static_cast valid.
        CWnd* pView = CWnd::FromHandlePermanent(::GetDlgItem(launcher.m_hWnd, AFX_IDW_PANE_FIRST));
        return pView && pView->IsKindOf(RUNTIME_CLASS(CMyHtmlView))
                   ? static_cast<CMyHtmlView*>(pView)
                   : nullptr;
    }

    FakeBrowserControl control;
    wintest::ScopedBrowserControl scope{control};
};

TEST_F(LauncherPortalTest, PortalViewIsPlacedHiddenLinkedAndNavigatedToThePortalPage) {
    HWND hView = nullptr;
    RunLauncher([&](CLauncherDlg& dlg) {
        CMyHtmlView* view = PortalViewOf(dlg);
        ASSERT_NE(view, nullptr);
        hView = view->m_hWnd;
        RECT rect = {};
        view->GetWindowRect(&rect);
        // Window rectangles are in screen coordinates; the expected position, 557, 334 with a size
        // of 590 by 408, is relative to the launcher's client area.
        dlg.ScreenToClient(&rect);
        EXPECT_EQ(CRect(rect), CRect(557, 334, 557 + 590, 334 + 408));
        EXPECT_FALSE(IsWindowVisible(hView));
        EXPECT_EQ(view->m_pLauncher, &dlg);
        EXPECT_EQ(control.navigations,
                  std::vector<std::string>{"http://" TK_PORTAL_HOST
                                           "/orvikwd?site_id=1&page_id=1&subpage_id=1"});
        control.NavigateComplete2(L"http://" TK_PORTAL_HOST L"/orvikwd");
        EXPECT_TRUE(IsWindowVisible(hView));
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    });
    // Fails if the code inside the loop never got as far as finding the view, in which case its
    // own checks wouldn't have run.
    EXPECT_NE(hView, nullptr);
}

TEST_F(LauncherPortalTest, SystemCloseDestroysTheViewWhichReleasesItsControl) {
    HWND hView = nullptr;
    const INT_PTR result = RunLauncher([&](CLauncherDlg& dlg) {
        hView = PortalViewOf(dlg)->m_hWnd;
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    });
    // Closing through the system menu ends the dialog with IDCANCEL, whereas the launcher's own
    // close button gives IDOK.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(IsWindow(hView));
    // The handle must also be gone from the map of lasting objects, or a later window given the
    // same handle value could be taken for the dead view.
    EXPECT_EQ(CWnd::FromHandlePermanent(hView), nullptr);
    EXPECT_EQ(control.HostReferences(), 0u);
    EXPECT_FALSE(control.HasClientSite());
}

TEST_F(LauncherPortalTest, CloseButtonDeletesTheView) {
    HWND hView = nullptr;
    const INT_PTR result = RunLauncher([&](CLauncherDlg& dlg) {
        hView = PortalViewOf(dlg)->m_hWnd;
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED), 0);
        // Deleted at once, while the launcher's window still exists.
        EXPECT_FALSE(IsWindow(hView));
        EXPECT_EQ(control.HostReferences(), 0u);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(IsWindow(hView));
}

// The view of a self-deleting kind: deleting it after its window has died
// would be a second delete. Checked with a view that reports its deletion.
class CReportingPortalView : public CMyHtmlView {
public:
    explicit CReportingPortalView(bool& deleted) : m_deleted(deleted) {}
    ~CReportingPortalView() override { m_deleted = true; }

private:
    // Refers to a variable of the test, which has to outlive the view, as the destructor writes to
    // it.
    bool& m_deleted;
};

// The view is never deleted here and its pointer isn't used after DestroyWindow. The flag alone
// tells that the destructor ran, and the reference count that the control was let go.
TEST_F(LauncherPortalTest, PortalViewDeletesItselfWhenItsParentWindowDies) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    bool deleted = false;
    auto* view = new CReportingPortalView(deleted);
    ASSERT_TRUE(
        view->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 50, 50), &parent, AFX_IDW_PANE_FIRST));
    parent.DestroyWindow();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(control.HostReferences(), 0u);
}

} // namespace
