// The framework's message flow: map dispatch and chaining, command routing,
// reflection to controls, the pre-translation chain and modal/modeless
// dialogs, each pinned with real windows.
#include "framework/button.h"
#include "framework/dialog_ex.h"
#include "framework/gdi.h"
#include "framework/win_app.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the handlers of every class in this file that logs. The tests compare the whole list
// with an expected sequence, so a line too many or in the wrong order fails as surely as a missing
// one.
std::vector<std::string> g_log;

class CBaseWnd : public CWnd {
public:
    void OnClose() { g_log.push_back("base close"); }
    LRESULT OnPing(WPARAM w, LPARAM) {
        g_log.push_back("base ping " + std::to_string(w));
        return 41;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_CLOSE()
ON_MESSAGE(WM_APP + 1, &CBaseWnd::OnPing)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    // This hides the base function instead of overriding it, so the choice between the two is made
    // by the message maps alone. The different return values, 41 and 42, show the sender which one
    // ran.
    LRESULT OnPing(WPARAM w, LPARAM) {
        g_log.push_back("derived ping " + std::to_string(w));
        return 42;
    }
    // Does not delete the object, so a CDerivedWnd may live on the stack and a heap one can still
    // be examined after its window has gone.
    void PostNcDestroy() override { g_log.push_back("post nc destroy"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_MESSAGE(WM_APP + 1, &CDerivedWnd::OnPing)
END_MESSAGE_MAP()

class MessageMapTest : public testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(MessageMapTest, DerivedEntryWinsAndBaseEntriesStillApply) {
    CDerivedWnd wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, "t", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    // Both maps have an entry for WM_APP + 1. The derived one answers with 42 and no "base ping"
    // follows, so the search stops at the first match.
    EXPECT_EQ(wnd.SendMessage(WM_APP + 1, 7), 42);
    wnd.SendMessage(WM_CLOSE);
    // WM_CLOSE was handled by the base map alone: the window still exists.
    EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    EXPECT_EQ(g_log, (std::vector<std::string>{"derived ping 7", "base close"}));
}

TEST_F(MessageMapTest, ObjectIsUnboundBeforePostNcDestroy) {
    auto* wnd = new CDerivedWnd;
    ASSERT_TRUE(
        wnd->CreateEx(0, nullptr, "t", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    HWND hWnd = wnd->m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), wnd);
    ::DestroyWindow(hWnd);
    EXPECT_EQ(wnd->m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    // Only the last entry is checked, which makes this the final thing the object logs while its
    // window is destroyed.
    EXPECT_EQ(g_log.back(), "post nc destroy");
    delete wnd;
}

TEST_F(MessageMapTest, DeletingTheObjectDestroysItsWindow) {
    auto* wnd = new CBaseWnd;
    ASSERT_TRUE(
        wnd->CreateEx(0, nullptr, "t", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    HWND hWnd = wnd->m_hWnd;
    delete wnd;
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST_F(MessageMapTest, TemporaryObjectsStandInForForeignWindows) {
    HWND hWnd = CreateWindowW(L"STATIC", L"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CWnd* temp = CWnd::FromHandle(hWnd);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, hWnd);
    // FromHandle made an object for the handle, but the permanent lookup still finds none, since
    // no CWnd of the program created or attached this window.
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(hWnd)); // a stand-in never destroys the window
    DestroyWindow(hWnd);
}

// A control that draws itself, takes its own clicks first and colours
// itself, all through notifications its parent reflects back.
class CReflectingButton : public CButton {
public:
    // Draws nothing and only logs the control id, so one line in the log stands for one
    // WM_DRAWITEM that came back to the control.
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        g_log.push_back("draw " + std::to_string(item->CtlID));
    }
    // With the _EX form of the reflection entry the result decides the routing: TRUE ends the
    // command here, FALSE lets the parent's own map see it next.
    BOOL OnReflectedClick() {
        g_log.push_back("button click");
        return m_bLetParentSee ? FALSE : TRUE;
    }
    // A stock brush needs no owner and no deletion, and its handle can be compared directly with
    // what the parent returns for the colour message.
    HBRUSH CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }
    bool m_bLetParentSee = true;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectingButton::OnReflectedClick)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CHostDialog : public CDialogEx {
public:
    CHostDialog() : CDialogEx(IDD_LAUNCHER) {}
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        g_log.push_back("init");
        // The base call has to come first and the button's window must exist by now. From here on
        // m_button is bound to the control, which reflection to it depends on.
        m_button.SubclassDlgItem(IDC_LAUNCHER_CLOSE, this);
        // The button type is one value in the low four bits, not a set of flags. The old type is
        // cleared before BS_OWNERDRAW goes in, or the two would mix into another type.
        m_button.ModifyStyle(0x0F, BS_OWNERDRAW);
        // Runs last, when the button is already bound. An empty function is skipped, as calling it
        // would throw.
        if (m_onInit)
            m_onInit(*this);
        return TRUE;
    }
    void OnParentClick() { g_log.push_back("parent click"); }
    void OnOK() override {
        g_log.push_back("ok");
        CDialogEx::OnOK();
    }
    // Only looks at the message and hands it on, so the log gains a line without changing what the
    // dialog does with its keys.
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'Q')
            g_log.push_back("pretranslate Q");
        return CDialogEx::PreTranslateMessage(pMsg);
    }
    CReflectingButton m_button;
    std::function<void(CHostDialog&)> m_onInit;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostDialog, CDialogEx)
ON_BN_CLICKED(IDC_LAUNCHER_CLOSE, &CHostDialog::OnParentClick)
END_MESSAGE_MAP()

TEST_F(MessageMapTest, ReflectionReachesTheControlBeforeItsParent) {
    CHostDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
    HWND hButton = dlg.m_button.m_hWnd;
    // The first click runs with m_bLetParentSee true and logs "button click", then "parent click".
    // The second runs with it false and adds only "button click".
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                    reinterpret_cast<LPARAM>(hButton));
    dlg.m_button.m_bLetParentSee = false;
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                    reinterpret_cast<LPARAM>(hButton));
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"init", "button click", "parent click", "button click"}));

    HDC dc = GetDC(hButton);
    // Windows asks the parent for a button's colours, so the message goes to the dialog. The brush
    // that comes back is the one CtlColor of the control returned.
    const LRESULT brush = dlg.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                          reinterpret_cast<LPARAM>(hButton));
    ReleaseDC(hButton, dc);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(NULL_BRUSH));

    g_log.clear();
    dlg.ShowWindow(SW_SHOW);
    dlg.m_button.Invalidate();
    // Paints at once, without a message loop. Areas made invalid before it add up to a single
    // paint, hence exactly one "draw" line.
    dlg.m_button.UpdateWindow();
    EXPECT_EQ(g_log, (std::vector<std::string>{"draw " + std::to_string(IDC_LAUNCHER_CLOSE)}));
    dlg.DestroyWindow();
}

TEST_F(MessageMapTest, DoModalReturnsWhatEndedIt) {
    {
        CHostDialog dlg;
        dlg.m_onInit = [](CHostDialog& d) {
            // The captured reference is to dlg itself, which outlives the callback because DoModal
            // does not return before the dialog has ended.
            wintest::RunInLoop([&d] { d.SendMessage(WM_COMMAND, IDOK); });
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
    {
        // The system close goes through the dialog manager to IDCANCEL.
        CHostDialog dlg;
        dlg.m_onInit = [](CHostDialog& d) {
            wintest::RunInLoop([&d] { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE); });
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    // No dialog template has this id, so the dialog cannot be created and DoModal reports -1, a
    // value that no button id uses.
    CDialogEx missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(MessageMapTest, ModalLoopOffersMessagesToEveryWindowsPreTranslation) {
    // A modeless dialog lives beside the modal one; its key-downs go through
    // its own pre-translation from inside the modal loop.
    CHostDialog modeless;
    CHostDialog modal;
    // Two steps are nested here. The outer callback creates the second dialog from within the
    // modal loop, and the inner one, asked for after the key is posted, ends that loop once the
    // key has had its turn.
    modal.m_onInit = [&modeless](CHostDialog& d) {
        wintest::RunInLoop([&modeless, &d] {
            modeless.Create(IDD_LAUNCHER);
            // Drops the "init" lines of both dialogs, so that only what the key causes is
            // compared.
            g_log.clear();
            // Must be posted: a sent message goes straight to the window procedure and never
            // passes a loop's pre-translation. The target is the button, yet its parent dialog
            // logs the key, once, and the modal dialog does not.
            PostMessageW(modeless.m_button.m_hWnd, WM_KEYDOWN, 'Q', 0);
            wintest::RunInLoop([&d] { d.EndDialog(IDOK); });
        });
    };
    modal.DoModal();
    EXPECT_EQ(g_log, (std::vector<std::string>{"pretranslate Q"}));
    modeless.DestroyWindow();
}

class CHelpApp : public CWinApp {
public:
    void OnHelpCommand() { g_log.push_back("app help"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
ON_COMMAND(ID_HELP, &CHelpApp::OnHelpCommand)
END_MESSAGE_MAP()

TEST_F(MessageMapTest, CommandsNobodyInTheDialogHandlesReachTheApplication) {
    // The dialog's map has no entry for ID_HELP, so the command travels on to the application
    // object, which therefore has to exist while the message is sent.
    CHelpApp app;
    CHostDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
    dlg.SendMessage(WM_COMMAND, ID_HELP);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init", "app help"}));
    dlg.DestroyWindow();
}

TEST(RuntimeClass, NamesAndCreatesRegisteredClasses) {
    const CRuntimeClass* cls = CRuntimeClass::FromName("CDialogEx");
    ASSERT_NE(cls, nullptr);
    // The relation runs one way: CDialogEx descends from CWnd, and the reverse question must give
    // false.
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(RUNTIME_CLASS(CWnd)->IsDerivedFrom(cls));
    EXPECT_EQ(cls->CreateObject(), nullptr); // not dynamically creatable
}

} // namespace
