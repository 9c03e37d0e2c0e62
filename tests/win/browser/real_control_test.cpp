// The views with the platform's own web-browser control. The control here
// has no page engine: it fetches, reports status and fails every navigation,
// so these tests pin the request it makes, the status texts it reports, the
// portal view staying hidden over the skin, and a clean teardown.
#include "browser/my_html_view.h"
#include "framework/command_ids.h"
#include "framework/gdi.h"
#include "launcher/launcher_dlg.h"
#include "res/resource.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A listening socket on loopback that reads what clients send to it.
class LoopbackListener {
public:
    // Winsock is started before the first socket call, and the destructor closes every socket
    // before WSACleanup for the same reason.
    LoopbackListener() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listen = wintest::ListenOnLoopback(m_port);
        u_long nonBlocking = 1;
        // Non-blocking, so that accept returns INVALID_SOCKET once no connection is waiting. A
        // blocking accept would stall the thread that also pumps the control's messages.
        ioctlsocket(m_listen, FIONBIO, &nonBlocking);
    }
    ~LoopbackListener() {
        for (SOCKET s : m_clients)
            closesocket(s);
        closesocket(m_listen);
        WSACleanup();
    }
    int Port() const { return m_port; }

    // Takes what has arrived so far; the first line of each connection.
    std::vector<std::string> RequestLines() {
        // Each accepted socket gets a text buffer at the same index, so m_clients and m_received
        // must grow together.
        for (SOCKET s; (s = accept(m_listen, nullptr, nullptr)) != INVALID_SOCKET;) {
            u_long nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            m_clients.push_back(s);
            m_received.emplace_back();
        }
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_clients.size(); ++i) {
            char buffer[4096];
            int n;
            // Ends on 0 (peer closed) as well as on SOCKET_ERROR (nothing more to read yet). The
            // bytes stay in m_received, so a request line split over two calls is completed by the
            // later one.
            while ((n = recv(m_clients[i], buffer, sizeof(buffer), 0)) > 0)
                m_received[i].append(buffer, static_cast<size_t>(n));
            const size_t end = m_received[i].find("\r\n");
            if (end != std::string::npos)
                lines.push_back(m_received[i].substr(0, end));
        }
        // Lines are not used up: a later call returns the earlier ones again. A connection without
        // a full line yet adds nothing.
        return lines;
    }

private:
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::vector<SOCKET> m_clients;
    std::vector<std::string> m_received;
};

// Makes the platform's control and keeps a reference of its own, so that a
// test can see whether the view left any behind.
IUnknown* g_pControl = nullptr;

HRESULT MakeWatchedPlatformControl(IUnknown** ppControl) {
    // The reference from CoCreateInstance goes to the caller and the AddRef below makes a second
    // one for the test. On failure g_pControl keeps its old value.
    const HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IUnknown, reinterpret_cast<void**>(ppControl));
    if (SUCCEEDED(hr)) {
        g_pControl = *ppControl;
        g_pControl->AddRef();
    }
    return hr;
}

class CStatusView : public CMyHtmlView {
public:
    void OnStatusTextChange(LPCSTR strText) override { texts.emplace_back(strText); }
    std::vector<std::string> texts;
};

// Must match the path and query in PortalUrl. It has no line ending, because RequestLines cuts
// before the CR LF.
constexpr char kPortalRequest[] = "GET /orvikwd?site_id=1&page_id=1&subpage_id=1 HTTP/1.1";

class RealControlTest : public testing::Test {
protected:
    // A member, so the factory is in place before SetUp creates the view.
    wintest::ScopedBrowserFactory platform{&CreatePlatformBrowserControl};
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE,
                                    CRect(0, 0, 700, 500), nullptr, 0));
        view = new CStatusView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0),
                                 &parent, AFX_IDW_PANE_FIRST));
        // Hides the view that was created visible; the hidden-view test relies on this starting
        // state.
        view->SetWindowPos(&CWnd::wndTop, 20, 30, 590, 408, SWP_HIDEWINDOW);
    }
    void TearDown() override {
        // The handle is null if SetUp failed to create the window. Destroying the parent destroys
        // the child view's window too.
        if (parent.m_hWnd)
            parent.DestroyWindow();
    }
    std::string PortalUrl() const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) +
               "/orvikwd?site_id=1&page_id=1&subpage_id=1";
    }

    LoopbackListener server;
    CWnd parent;
    CStatusView* view = nullptr;
};

TEST_F(RealControlTest, PortalNavigationMakesExactlyThePortalRequest) {
    ASSERT_NE(view->GetBrowser(), nullptr);
    view->Navigate2(PortalUrl().c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return !server.RequestLines().empty(); }));
    // Time for a second request to show up. The comparison below covers the whole list, so a
    // repeated request fails it as well as a wrong one.
    wintest::PumpFor(500);
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{kPortalRequest});
}

TEST_F(RealControlTest, StatusTextsReachTheView) {
    view->Navigate2(PortalUrl().c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] {
        for (const std::string& text : view->texts) {
            // The control reports its progress naming the host it contacts.
            if (text.find("127.0.0.1") != std::string::npos)
                return true;
        }
        return false;
    })) << testing::PrintToString(view->texts);
}

TEST_F(RealControlTest, PortalViewStaysHiddenWhenNoPageCompletes) {
    view->Navigate2(PortalUrl().c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return !server.RequestLines().empty(); }));
    // The request arriving proves only that navigation began; the extra second gives a late show
    // the chance to happen.
    wintest::PumpFor(1000);
    EXPECT_FALSE(IsWindowVisible(view->m_hWnd));
}

TEST(RealControlTeardownTest, NeitherDeletingTheViewNorItsWindowDyingLeavesAReference) {
    wintest::ScopedBrowserFactory watched{&MakeWatchedPlatformControl};
    for (const bool byParent : {false, true}) {
        SCOPED_TRACE(byParent ? "window died with its parent" : "view deleted");
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200),
                                    nullptr, 0));
        // Cleared in each round, so a non-null pointer after Create shows that this round's view
        // used the factory.
        g_pControl = nullptr;
        auto* view = new CMyHtmlView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100),
                                 &parent, AFX_IDW_PANE_FIRST));
        ASSERT_NE(g_pControl, nullptr);
        view->Navigate2("http://127.0.0.1:9/");
        view->Stop();
        wintest::PumpFor(200);
        if (byParent)
            parent.DestroyWindow();
        else
            delete view;
        wintest::PumpFor(200);
        // Release returns the count that remains. The factory leaves two references, the view's
        // and the test's: if the view gave its own back, this call goes from 1 to 0, while a
        // leaked one would leave 1.
        EXPECT_EQ(g_pControl->Release(), 0u);
        g_pControl = nullptr;
    }
}

// --- In the launcher ----------------------------------------------------------

COLORREF SkinPixel(int x, int y) {
    CBitmap skin;
    skin.LoadBitmap(IDB_LAUNCHER_BG);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CGdiObject* pOld = dc.SelectObject(&skin);
    const COLORREF color = ::GetPixel(dc.GetSafeHdc(), x, y);
    // The bitmap is selected out before the destructors run, since GDI does not delete a bitmap
    // that is still selected into a device context.
    dc.SelectObject(pOld);
    return color;
}

TEST(RealControlLauncherTest, SkinShowsThroughThePortalViewThatNeverCompletes) {
    // Two opposite corners, 10 pixels in, and the centre of a 590 by 408 area at (557, 334): (567,
    // 344), (852, 538) and (1137, 732).
    const std::vector<POINT> points = {
        {557 + 10, 334 + 10}, {557 + 295, 334 + 204}, {557 + 580, 334 + 398}};
    wintest::ScopedBrowserFactory platform{&CreatePlatformBrowserControl};
    CLauncherDlg dlg;
    // Set up before DoModal, which blocks; the body needs the dialog's window, and its SC_CLOSE is
    // what lets DoModal return.
    wintest::RunInLoop([&] {
        HWND hView = ::GetDlgItem(dlg.m_hWnd, AFX_IDW_PANE_FIRST);
        ASSERT_NE(hView, nullptr);
        wintest::PumpFor(1500);
        EXPECT_FALSE(IsWindowVisible(hView));
        for (const POINT& p : points)
            EXPECT_EQ(wintest::ClientPixel(dlg.m_hWnd, p.x, p.y), SkinPixel(p.x, p.y));
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

} // namespace
