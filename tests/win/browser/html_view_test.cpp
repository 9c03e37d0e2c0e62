// The framework's browser view against a double of the control: hosting,
// the event-sink map and its argument unpacking, commands, sizing,
// pre-translation and teardown.
#include "framework/html_view.h"
#include "framework/command_ids.h"
#include "tests/win/support/fake_browser_control.h"
#include "tests/win/support/win_test_support.h"

#include <exdispid.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wintest::FakeBrowserControl;

// Global, so that the entry written by a view's destructor can still be read once the view is
// gone.
std::vector<std::string> g_log;

class CRecordingView : public CHtmlView {
public:
    ~CRecordingView() override { g_log.push_back("deleted"); }
    void OnNavigateComplete2(LPCSTR strURL) override {
        g_log.push_back("nav " + std::string(strURL));
    }
    void OnDocumentComplete(LPCSTR strURL) override {
        g_log.push_back("doc " + std::string(strURL));
    }
    void OnStatusTextChange(LPCSTR strText) override {
        g_log.push_back("status " + std::string(strText));
    }
    HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo) override {
        // Added with OR so that flags already in the structure survive; the host info test passes
        // one in and expects both back.
        pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
        return S_OK;
    }
    // Notes a Cancel that is already set on entry. The expected log line has no " cancel-in",
    // which proves that the flag arrives cleared.
    void OnNewWindow3(IDispatch** ppDisp, BOOL* Cancel, unsigned long dwFlags,
                      LPCSTR bstrUrlContext, LPCSTR bstrUrl) {
        g_log.push_back("new window " + std::to_string(dwFlags) + " " + bstrUrlContext + " " +
                        bstrUrl + (*Cancel ? " cancel-in" : ""));
        *Cancel = cancelNewWindow;
        // Written only when a test supplies a browser; otherwise the caller's pointer must come
        // back null.
        if (pHandBack)
            *ppDisp = pHandBack;
    }
    BOOL cancelNewWindow = FALSE;
    IDispatch* pHandBack = nullptr;
    DECLARE_EVENTSINK_MAP()
};

// The types listed must match the handler's parameters in order, as the event's arguments are
// unpacked by them. Events without an entry here go on to the map of CHtmlView, which is how the
// navigation and status callbacks are still reached.
BEGIN_EVENTSINK_MAP(CRecordingView, CHtmlView)
ON_EVENT(CRecordingView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnNewWindow3, IDispatch**, BOOL*,
         unsigned long, LPCSTR, LPCSTR)
END_EVENTSINK_MAP()

class HtmlViewTest : public testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    CRect(0, 0, 400, 300), nullptr, 0));
        // Made with new and never deleted by the fixture: the view deletes itself when its window
        // is destroyed, which TearDown brings about through the parent.
        view = new CRecordingView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 20, 210, 120),
                                 &parent, AFX_IDW_PANE_FIRST));
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
    }

    // Declared ahead of the members that use it. Members are destroyed in reverse order, so the
    // control outlives both the scope and the parent window.
    FakeBrowserControl control;
    wintest::ScopedBrowserControl scope{control};
    CWnd parent;
    CRecordingView* view = nullptr;
};

TEST_F(HtmlViewTest, HostsTheControlInPlaceInsideItsWindow) {
    EXPECT_TRUE(control.inPlaceActive);
    EXPECT_EQ(control.inPlaceParent, view->m_hWnd);
    EXPECT_TRUE(control.HasClientSite());
    EXPECT_TRUE(control.HasEventSink());
    EXPECT_EQ(view->GetBrowser(), static_cast<IWebBrowser2*>(&control));
}

// The view was created from (10, 20) to (210, 120), which makes its client area 200 by 100. The
// control's rectangle is relative to that area and so starts at 0, 0.
TEST_F(HtmlViewTest, ControlFollowsTheViewsClientSize) {
    EXPECT_EQ(CRect(control.objectRect), CRect(0, 0, 200, 100));
    view->MoveWindow(0, 0, 333, 222);
    EXPECT_EQ(CRect(control.objectRect), CRect(0, 0, 333, 222));
}

struct TextCase {
    const char* name;
    std::wstring wide;
    std::string narrow; // code page 936
};

class HtmlViewTextTest : public HtmlViewTest, public testing::WithParamInterface<TextCase> {};

TEST_P(HtmlViewTextTest, EventsReachTheCallbacksAsNarrowText) {
    const TextCase& c = GetParam();
    control.NavigateComplete2(c.wide);
    // A frame's completed navigation goes to the same callback as the page's own, hence two "nav"
    // entries in the expected log.
    control.FrameNavigateComplete2(c.wide);
    control.DocumentComplete(c.wide);
    control.StatusTextChange(c.wide);
    EXPECT_EQ(g_log, (std::vector<std::string>{"nav " + c.narrow, "nav " + c.narrow,
                                               "doc " + c.narrow, "status " + c.narrow}));
}

// In the last row two UTF-16 units become four bytes, two for each character in code page 936.
INSTANTIATE_TEST_SUITE_P(
    Texts, HtmlViewTextTest,
    testing::Values(TextCase{"Ascii", L"http://h/p?server_id=3", "http://h/p?server_id=3"},
                    TextCase{"Empty", L"", ""},
                    TextCase{"Chinese", L"\u63d0\u793a", "\xcc\xe1\xca\xbe"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(HtmlViewTest, DerivedMapEntryGetsTypedArgumentsAndWritesCancelBack) {
    view->cancelNewWindow = TRUE;
    const auto answer = control.NewWindow3(6, L"http://ctx/", L"http://a/b?server=1");
    EXPECT_TRUE(answer.cancel);
    EXPECT_EQ(answer.pDisp, nullptr);
    EXPECT_EQ(g_log, std::vector<std::string>{"new window 6 http://ctx/ http://a/b?server=1"});
}

TEST_F(HtmlViewTest, NewWindowLeftAloneStaysUncancelledAndCanReceiveABrowser) {
    FakeBrowserControl other;
    // Going through IWebBrowser2 settles which IDispatch pointer is meant; the comparison below
    // takes the same path, so the two addresses can be equal.
    view->pHandBack = static_cast<IWebBrowser2*>(&other);
    const auto answer = control.NewWindow3(0, L"", L"http://x/");
    EXPECT_FALSE(answer.cancel);
    EXPECT_EQ(answer.pDisp, static_cast<IDispatch*>(static_cast<IWebBrowser2*>(&other)));
}

TEST_F(HtmlViewTest, EventsWithoutAnEntryAreNotHandled) {
    EXPECT_EQ(control.Fire(DISPID_BEFORENAVIGATE2, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_TRUE(g_log.empty());
}

// This event does have an entry, so it is the argument count that fails, and it must do so before
// the callback runs with a missing address.
TEST_F(HtmlViewTest, TooFewArgumentsAreRefused) {
    EXPECT_EQ(control.Fire(DISPID_NAVIGATECOMPLETE2, {}), DISP_E_BADPARAMCOUNT);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(HtmlViewTest, HostInfoRequestsReachTheView) {
    DOCHOSTUIINFO info = {sizeof(info), DOCHOSTUIFLAG_DIALOG, 0, nullptr, nullptr};
    EXPECT_EQ(control.AskHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER));
}

// The address must arrive byte for byte, with its double-byte character and its & left unescaped.
TEST_F(HtmlViewTest, CommandsGoToTheControl) {
    view->Navigate2("http://host:81/\xcc\xe1?a=1&b=2");
    view->Stop();
    view->Refresh();
    EXPECT_EQ(control.navigations, std::vector<std::string>{"http://host:81/\xcc\xe1?a=1&b=2"});
    EXPECT_EQ(control.stops, 1);
    EXPECT_EQ(control.refreshes, 1);
}

TEST_F(HtmlViewTest, HtmlDocumentIsHandedOutWithAReference) {
    IDispatch* pDocument = view->GetHtmlDocument();
    ASSERT_EQ(pDocument, static_cast<IDispatch*>(&control.document));
    // One reference is the document's own and one belongs to the caller, who has to give it back
    // with Release.
    EXPECT_EQ(control.document.References(), 2u);
    pDocument->Release();
    control.hasDocument = false;
    EXPECT_EQ(view->GetHtmlDocument(), nullptr);
}

// Three calls are made but only the two with a key message reach the control. The result is TRUE
// only once the control answers S_OK, meaning that it has used the key.
TEST_F(HtmlViewTest, KeyMessagesAreOfferedToTheControlAndOthersAreNot) {
    MSG key = {view->m_hWnd, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    MSG mouse = {view->m_hWnd, WM_LBUTTONDOWN, 0, 0, 0, {}};
    EXPECT_FALSE(view->PreTranslateMessage(&key));
    EXPECT_FALSE(view->PreTranslateMessage(&mouse));
    control.acceleratorResult = S_OK;
    EXPECT_TRUE(view->PreTranslateMessage(&key));
    ASSERT_EQ(control.acceleratorsOffered.size(), 2u);
    EXPECT_EQ(control.acceleratorsOffered[0].message, static_cast<UINT>(WM_KEYDOWN));
}

// Deleting the view directly takes its window along. The single "deleted" entry shows that the
// window's end doesn't then delete the object a second time.
TEST_F(HtmlViewTest, DeletingTheViewLeavesNoReferenceOnTheControl) {
    HWND hView = view->m_hWnd;
    delete view;
    EXPECT_FALSE(IsWindow(hView));
    EXPECT_EQ(control.HostReferences(), 0u);
    EXPECT_FALSE(control.HasClientSite());
    EXPECT_FALSE(control.HasEventSink());
    EXPECT_EQ(g_log, std::vector<std::string>{"deleted"});
}

// After DestroyWindow the view pointer is dangling, so the checks use only the log and the
// control. TearDown finds no window handle in the parent and does nothing.
TEST_F(HtmlViewTest, ViewDeletesItselfWhenItsWindowGoesWithTheParent) {
    parent.DestroyWindow();
    EXPECT_EQ(g_log, std::vector<std::string>{"deleted"});
    EXPECT_EQ(control.HostReferences(), 0u);
    EXPECT_FALSE(control.HasClientSite());
    // Events the control still fires reach nothing.
    control.NavigateComplete2(L"http://late/");
    EXPECT_EQ(g_log.size(), 1u);
}

TEST(HtmlViewClassTest, IsMadeByItsRunTimeClassName) {
    const CRuntimeClass* cls = CRuntimeClass::FromName("CHtmlView");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    CObject* object = cls->CreateObject();
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CHtmlView)));
    // No window was ever created for this object, so nothing else will delete it.
    delete object;
}

} // namespace
