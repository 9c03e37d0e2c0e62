// Browser views drawn by the real page engine beside the test program: the
// events a view gets from real pages, the commands it gives, the document it
// styles, the pixels on the screen and the processes left behind.
#include "browser/my_html_view.h"
#include "browser/portal_owner.h"
#include "browser/server_rules.h"
#include "engine-control/channel/engine_connection.h"
#include "engine-control/engine_factory.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "framework/text.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <exdispid.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <mshtml.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using wintest::Near;

constexpr COLORREF kGreen = RGB(0x20, 0xC0, 0x20);
constexpr COLORREF kBlue = RGB(0x20, 0x20, 0xC0);
constexpr COLORREF kRed = RGB(0xC0, 0x20, 0x20);
// A page's first paint may take a few seconds in a fresh prefix.
constexpr int kPageTimeoutMs = 20000;
// How long a test watches for what must not come (a window, a request, a
// scroll bar): what does come, comes well within it on a loaded machine.
constexpr int kNothingComesMs = 2000;

const char kLinksPage[] =
    "<html><body style='margin:0;background:#20c020'>"
    "<a href='/target' style='display:block;width:200px;height:100px;background:#2020c0'></a>"
    "<a href='/popup' target='_blank' "
    "style='display:block;width:200px;height:100px;background:#c02020'></a>"
    "</body></html>";
// A server opened by the click handler, as portals do, and a page that
// opens a window by itself as it loads.
const char kScriptedOpenPage[] =
    "<html><body style='margin:0;background:#20c020'>"
    "<div onclick=\"window.open('/scripted')\" "
    "style='width:200px;height:100px;background:#2020c0'></div></body></html>";
const char kOpenAtLoadPage[] = "<html><body style='margin:0;background:#20c020'>"
                               "<script>window.open('/unasked');</script></body></html>";
const char kBorderedPage[] =
    "<html><body style='margin:0;height:100%;background:#20c020;border:40px solid #c02020'>"
    "</body></html>";
// Larger than the view both ways, so that it would scroll.
const char kTallPage[] = "<html><body style='margin:0;background:#20c020'>"
                         "<div style='width:3000px;height:3000px'></div></body></html>";
// Taller than the view, with a box of its own that scrolls (blue) and a
// frame that scrolls, both at the view's left.
const char kInnerScrollersPage[] =
    "<html><body style='margin:0;background:#20c020'>"
    "<div style='width:200px;height:120px;overflow-y:scroll;background:#2020c0'>"
    "<div style='height:1000px'></div></div>"
    "<iframe style='display:block;width:200px;height:120px;border:0' "
    "srcdoc=\"<body style='margin:0;background:#2020c0'><div style='height:1000px'>"
    "</div></body>\"></iframe>"
    "<div style='height:3000px'></div></body></html>";
const char kAlertPage[] =
    "<html><body style='margin:0;background:#2020c0'>"
    "<script>alert('a dialog of the page'); document.body.style.background = '#20c020';</script>"
    "</body></html>";

// The control's own window inside a view, where the window system's pointer
// messages for the page arrive.
HWND EngineWindowOf(CHtmlView* view) {
    HWND hwnd = nullptr;
    IOleInPlaceObject* pInPlace = nullptr;
    view->GetBrowser()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pInPlace));
    if (pInPlace) {
        pInPlace->GetWindow(&hwnd);
        pInPlace->Release();
    }
    return hwnd;
}

bool IsBusy(CHtmlView* view) {
    VARIANT_BOOL busy = VARIANT_TRUE;
    view->GetBrowser()->get_Busy(&busy);
    return busy != VARIANT_FALSE;
}

std::string LocationOf(CHtmlView* view) {
    BSTR url = nullptr;
    view->GetBrowser()->get_LocationURL(&url);
    const std::string location = url ? Utf8FromWide(url) : "";
    SysFreeString(url);
    return location;
}

// A left click as the window system delivers it while it holds the pointer.
void ClickInView(CHtmlView* view, int x, int y) {
    const HWND hwnd = EngineWindowOf(view);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class CEngineView : public CHtmlView {
public:
    void OnNavigateComplete2(LPCSTR strURL) override {
        log.push_back("nav " + std::string(strURL));
        if (onNavigated)
            onNavigated(strURL);
    }
    void OnDocumentComplete(LPCSTR strURL) override { log.push_back("doc " + std::string(strURL)); }
    void OnStatusTextChange(LPCSTR strText) override { statusTexts.emplace_back(strText); }
    HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo) override {
        ++hostInfoAsked;
        pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
        return S_OK;
    }
    void OnNewWindow3(IDispatch**, BOOL* Cancel, unsigned long, LPCSTR, LPCSTR bstrUrl) {
        newWindows.emplace_back(bstrUrl);
        *Cancel = TRUE;
    }
    bool Logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    std::vector<std::string> log;
    // Runs in the handler, as a host's own handler does (a portal that
    // stops the view when a server is picked).
    std::function<void(const std::string& url)> onNavigated;
    std::vector<std::string> statusTexts;
    std::vector<std::string> newWindows;
    int hostInfoAsked = 0;
    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CEngineView, CHtmlView)
ON_EVENT(CEngineView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnNewWindow3, IDispatch**, BOOL*,
         unsigned long, LPCSTR, LPCSTR)
END_EVENTSINK_MAP()

class EngineViewTest : public testing::Test {
protected:
    void SetUp() override {
        wintest::ForgetRecordedPageEngines();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "engine test", WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 560, 460), nullptr, 0));
        view = new CEngineView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(60, 50, 460, 350),
                                 &parent, AFX_IDW_PANE_FIRST));
        ASSERT_NE(wintest::LastPageEngine(), nullptr);
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
        SetCursorPos(0, 0);
    }

    // Loads `path` and waits until it is complete and on the screen.
    void Load(const std::string& path) {
        const std::string url = server.Url(path);
        view->Navigate2(url.c_str());
        ASSERT_TRUE(wintest::PumpUntil([&] { return view->Logged("doc " + url); }, kPageTimeoutMs))
            << testing::PrintToString(view->log);
        ASSERT_TRUE(wintest::PumpUntil([&] { return wintest::LastPageEngine()->HasPainted(); },
                                       kPageTimeoutMs));
    }
    COLORREF ViewPixel(int x, int y) { return wintest::ClientPixel(view->m_hWnd, x, y); }
    bool PumpUntilPixel(int x, int y, COLORREF color) {
        return wintest::PumpUntil([&] { return Near(ViewPixel(x, y), color); }, kPageTimeoutMs);
    }
    wintest::PageServer server{{{"/page", {kLinksPage}},
                                {"/target", {"<html><body>target</body></html>"}},
                                {"/slow", {"<html><body>late</body></html>", 4000}},
                                {"/runs",
                                 {"<html><body style='background:#c02020'><img src='/ran'>"
                                  "</body></html>"}},
                                {"/bordered", {kBorderedPage}},
                                {"/scripted-open", {kScriptedOpenPage}},
                                {"/open-at-load", {kOpenAtLoadPage}},
                                {"/alert", {kAlertPage}},
                                {"/tall", {kTallPage}},
                                {"/inner-scrollers", {kInnerScrollersPage}}}};
    wintest::ScopedBrowserFactory engine{&wintest::MakeRecordedPageEngine};
    CWnd parent;
    CEngineView* view = nullptr;
};

TEST(PageEngineChoiceTest, UnderWineTheEngineBesideTheProgramIsUsed) {
    EXPECT_EQ(PageEngineProgram(), wintest::ExecutableDirectory() + L"\\webkit-host");
}

// Whether `pControl` is the platform's control: it names its class, the
// engine's control does not.
bool IsPlatformControl(IUnknown* pControl) {
    IPersist* pPersist = nullptr;
    if (FAILED(pControl->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&pPersist))))
        return false;
    CLSID clsid = {};
    pPersist->GetClassID(&clsid);
    pPersist->Release();
    return IsEqualCLSID(clsid, CLSID_WebBrowser);
}

TEST(PageEngineChoiceTest, AMissingEngineFallsBackToThePlatformsControl) {
    IUnknown* pControl = nullptr;
    ASSERT_EQ(CreateBrowserControlWithEngine(L"Z:\\nonexistent\\webkit-host", &pControl), S_OK);
    ASSERT_NE(pControl, nullptr);
    EXPECT_TRUE(IsPlatformControl(pControl));
    pControl->Release();
}

TEST(PageEngineChoiceTest, AnEngineThatCannotDrawDoesNotHoldUpTheControl) {
    // No X display for the engine: it never proves the token. The control
    // is made at once all the same and waits for an engine in the
    // background, keeping what it is asked to load.
    char display[256] = {};
    GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    SetEnvironmentVariableA("DISPLAY", ":4242");
    IUnknown* pControl = nullptr;
    std::string error;
    const ULONGLONG started = GetTickCount64();
    const HRESULT hr = EngineBrowser::Create(PageEngineProgram(), &pControl, error);
    const ULONGLONG took = GetTickCount64() - started;
    SetEnvironmentVariableA("DISPLAY", display);
    ASSERT_EQ(hr, S_OK) << error;
    EXPECT_LT(took, 1000u);
    auto* browser = static_cast<EngineBrowser*>(static_cast<IOleObject*>(pControl));
    IWebBrowser2* pBrowser = nullptr;
    ASSERT_EQ(pControl->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&pBrowser)),
              S_OK);
    BSTR url = SysAllocString(L"http://127.0.0.1:1/");
    EXPECT_EQ(pBrowser->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
    SysFreeString(url);
    wintest::PumpFor(500);
    EXPECT_EQ(browser->EngineProcessId(), 0u);
    pBrowser->Release();
    pControl->Release();
}

// An engine that starts and never proves the launch token (stuck before
// its channel, say) is not waited for past 15 s: another is started. The
// stand-in notes each start's process and hangs; a real engine that comes
// to later finds its port closed and ends.
TEST(PageEngineChoiceTest, AnEngineNotAdmittedWithin15sIsReplaced) {
    const std::string folder = wintest::ScratchPath("unadmitted");
    const std::string starts = folder + "/starts";
    std::string out;
    ASSERT_TRUE(wintest::RunShell("mkdir -p " + folder + " && printf '#!/bin/sh\\necho $$ >>" +
                                      starts + "\\nexec sleep 60\\n' >" + folder +
                                      "/webkit-host && chmod +x " + folder + "/webkit-host",
                                  out));
    const auto started = [&] {
        std::vector<unsigned long> pids;
        std::ifstream file(std::string("Z:") + starts);
        for (unsigned long pid = 0; file >> pid;)
            pids.push_back(pid);
        return pids;
    };
    IUnknown* pControl = nullptr;
    std::string error;
    ASSERT_EQ(EngineBrowser::Create(wintest::DrivePath(folder + "/webkit-host"), &pControl, error),
              S_OK)
        << error;
    EXPECT_TRUE(wintest::PumpUntil([&] { return started().size() == 1; }, 10000));
    // Not admitted by 15 s, the next one started a few seconds after.
    EXPECT_TRUE(wintest::PumpUntil([&] { return started().size() == 2; }, 15000 + 6000));
    pControl->Release();
    for (const unsigned long pid : started())
        wintest::SignalProcess(pid, "KILL");
    wintest::RunShell("rm -rf " + folder, out);
}

TEST_F(EngineViewTest, ANavigationCompletesWithItsUrlAndAsksTheHost) {
    const std::string url = server.Url("/page");
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    ASSERT_GE(view->log.size(), 2u);
    EXPECT_EQ(view->log[0], "nav " + url);
    EXPECT_EQ(view->log[1], "doc " + url);
    EXPECT_GT(view->hostInfoAsked, 0);
    EXPECT_EQ(server.CountRequests("/page"), 1);
}

TEST_F(EngineViewTest, ThePageIsDrawnAtTheViewsPlace) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    // The first link's block at the view's top left corner, the second's
    // below it, the page's background to the right of both.
    EXPECT_TRUE(PumpUntilPixel(100, 50, kBlue)) << std::hex << ViewPixel(100, 50);
    EXPECT_TRUE(Near(ViewPixel(100, 150), kRed)) << std::hex << ViewPixel(100, 150);
    EXPECT_TRUE(Near(ViewPixel(300, 250), kGreen)) << std::hex << ViewPixel(300, 250);
    // Nothing of the page outside the view.
    EXPECT_FALSE(Near(wintest::ClientPixel(parent.m_hWnd, 30, 30), kBlue));
    EXPECT_FALSE(Near(wintest::ClientPixel(parent.m_hWnd, 480, 380), kGreen));
}

TEST_F(EngineViewTest, ThePageFollowsTheViewsPlaceAndVisibility) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    ASSERT_TRUE(PumpUntilPixel(20, 10, kBlue));
    // The view's old top left corner, in the parent.
    const POINT oldCorner = {60 + 20, 50 + 10};

    // Moved right and grown: its new bottom right corner lies beyond the old
    // view, and the old corner outside the new one.
    view->SetWindowPos(nullptr, 100, 60, 400, 340, SWP_NOZORDER);
    EXPECT_TRUE(PumpUntilPixel(20, 10, kBlue)) << std::hex << ViewPixel(20, 10);
    EXPECT_TRUE(PumpUntilPixel(385, 325, kGreen)) << std::hex << ViewPixel(385, 325);
    EXPECT_TRUE(wintest::PumpUntil([&] {
        return !Near(wintest::ClientPixel(parent.m_hWnd, oldCorner.x, oldCorner.y), kBlue);
    }));

    view->ShowWindow(SW_HIDE);
    EXPECT_TRUE(wintest::PumpUntil([&] { return !Near(ViewPixel(20, 10), kBlue); }));
    view->ShowWindow(SW_SHOW);
    EXPECT_TRUE(PumpUntilPixel(20, 10, kBlue)) << std::hex << ViewPixel(20, 10);
}

TEST_F(EngineViewTest, TheHostsFlagsTakeTheScrollBarsAway) {
    ASSERT_NO_FATAL_FAILURE(Load("/tall"));
    // Scroll bars show where the pointer comes near them.
    POINT nearEdge = {395, 150};
    view->ClientToScreen(&nearEdge);
    SetCursorPos(nearEdge.x, nearEdge.y);
    wintest::PumpFor(kNothingComesMs);
    for (int x = 385; x < 400; ++x) {
        const COLORREF pixel = ViewPixel(x, 150);
        EXPECT_TRUE(std::abs(GetRValue(pixel) - GetRValue(kGreen)) <= 8 &&
                    std::abs(GetGValue(pixel) - GetGValue(kGreen)) <= 8)
            << "x " << x << ": " << std::hex << pixel;
    }
}

// Whether a scroll bar shows at the right edge of the blue box whose rows
// start at `top`: some pixel there is not the box's blue.
bool ScrollBarBeside(const std::function<COLORREF(int, int)>& pixel, int top) {
    // Over a frame, the bar is a faint one until it is used: any shade off
    // the box's own blue counts.
    for (int x = 185; x < 200; ++x) {
        if (!Near(pixel(x, top + 60), kBlue, 8))
            return true;
    }
    return false;
}

std::string RowText(const std::function<COLORREF(int, int)>& pixel, int y) {
    std::ostringstream out;
    out << std::hex;
    for (int x = 150; x < 260; x += 3)
        out << " " << x << ":" << pixel(x, y);
    return out.str();
}

TEST_F(EngineViewTest, TheHostsFlagsLeaveTheScrollBarsOfABoxAndAFrame) {
    ASSERT_NO_FATAL_FAILURE(Load("/inner-scrollers"));
    const auto pixel = [this](int x, int y) { return ViewPixel(x, y); };
    for (const int top : {0, 120}) {
        POINT nearEdge = {195, top + 60};
        view->ClientToScreen(&nearEdge);
        SetCursorPos(nearEdge.x, nearEdge.y);
        EXPECT_TRUE(wintest::PumpUntil([&] { return ScrollBarBeside(pixel, top); }, 3000))
            << (top ? "the frame" : "the box") << RowText(pixel, top + 60);
    }
    // The document's own still has none.
    POINT nearEdge = {395, 250};
    view->ClientToScreen(&nearEdge);
    SetCursorPos(nearEdge.x, nearEdge.y);
    wintest::PumpFor(kNothingComesMs);
    for (int x = 385; x < 400; ++x)
        EXPECT_TRUE(Near(ViewPixel(x, 250), kGreen))
            << "x " << x << ": " << std::hex << ViewPixel(x, 250);
}

TEST_F(EngineViewTest, HoveringALinkReportsItAndLeavingItReportsNothing) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    POINT onLink = {100, 50};
    POINT offLinks = {300, 250};
    view->ClientToScreen(&onLink);
    view->ClientToScreen(&offLinks);
    SetCursorPos(offLinks.x, offLinks.y);
    wintest::PumpFor(300);
    SetCursorPos(onLink.x, onLink.y);
    const std::string link = server.Url("/target");
    ASSERT_TRUE(wintest::PumpUntil([&] {
        return !view->statusTexts.empty() && view->statusTexts.back() == link;
    })) << testing::PrintToString(view->statusTexts);
    SetCursorPos(offLinks.x, offLinks.y);
    ASSERT_TRUE(wintest::PumpUntil([&] { return view->statusTexts.back().empty(); }))
        << testing::PrintToString(view->statusTexts);
}

TEST_F(EngineViewTest, ANewWindowRequestReachesTheViewAndItsCancelHolds) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    ASSERT_NE(EngineWindowOf(view), nullptr);
    ClickInView(view, 100, 150);
    ASSERT_TRUE(wintest::PumpUntil([&] { return !view->newWindows.empty(); }))
        << testing::PrintToString(view->log);
    EXPECT_EQ(view->newWindows, std::vector<std::string>{server.Url("/popup")});
    wintest::PumpFor(kNothingComesMs);
    // Cancelled: the page asked for nothing, and the view stayed where it was.
    EXPECT_EQ(server.CountRequests("/popup"), 0);
    EXPECT_EQ(view->log.back(), "doc " + server.Url("/page"));
}

TEST_F(EngineViewTest, AWindowThatAClickOpensWithAScriptIsANewWindowRequest) {
    ASSERT_NO_FATAL_FAILURE(Load("/scripted-open"));
    ASSERT_TRUE(PumpUntilPixel(100, 50, kBlue));
    POINT onBlock = {100, 50};
    view->ClientToScreen(&onBlock);
    ASSERT_TRUE(wintest::PointerClick(onBlock));
    ASSERT_TRUE(wintest::PumpUntil([&] { return !view->newWindows.empty(); }))
        << testing::PrintToString(view->log);
    wintest::PumpFor(kNothingComesMs);
    EXPECT_EQ(view->newWindows, std::vector<std::string>{server.Url("/scripted")});
    EXPECT_EQ(server.CountRequests("/scripted"), 0);
}

TEST_F(EngineViewTest, AWindowThatAPageOpensByItselfIsBlocked) {
    ASSERT_NO_FATAL_FAILURE(Load("/open-at-load"));
    wintest::PumpFor(kNothingComesMs);
    EXPECT_TRUE(view->newWindows.empty()) << testing::PrintToString(view->newWindows);
    EXPECT_EQ(server.CountRequests("/unasked"), 0);
}

TEST_F(EngineViewTest, APageInAWindowCoveringTheScreenTakesRealClicks) {
    // Such a window is taken for a full-screen one, and the window system
    // holds the pointer for it: the page still gets the player's clicks.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    parent.SetWindowPos(&CWnd::wndTop, 0, 0, width, height, SWP_SHOWWINDOW);
    SetForegroundWindow(parent.m_hWnd);
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    ASSERT_TRUE(PumpUntilPixel(100, 150, kRed)) << std::hex << ViewPixel(100, 150);
    POINT onLink = {100, 150};
    view->ClientToScreen(&onLink);
    ASSERT_TRUE(wintest::PointerClick(onLink));
    EXPECT_TRUE(wintest::PumpUntil([&] { return !view->newWindows.empty(); }))
        << testing::PrintToString(view->log);
}

TEST_F(EngineViewTest, RefreshLoadsThePageAgain) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    view->log.clear();
    view->Refresh();
    ASSERT_TRUE(wintest::PumpUntil([&] { return view->Logged("doc " + server.Url("/page")); },
                                   kPageTimeoutMs));
    EXPECT_EQ(server.CountRequests("/page"), 2);
}

TEST_F(EngineViewTest, StopAbandonsTheNavigationUnderWay) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    view->Navigate2(server.Url("/slow").c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return server.CountRequests("/slow") == 1; }));
    view->Stop();
    wintest::PumpFor(5500);
    EXPECT_FALSE(view->Logged("nav " + server.Url("/slow")));
    EXPECT_FALSE(view->Logged("doc " + server.Url("/slow")));
}

// A go that comes again for a commit already answered (as one that comes
// late does, its page long gone on) finds no page held: the next page, which
// the host stops as it hears of it, never runs in the view.
TEST_F(EngineViewTest, AGoForACommitAlreadyAnsweredLetsNoLaterPageThrough) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    const std::string stopped = server.Url("/runs");
    int ranBeforeTheStop = -1;
    view->onNavigated = [&](const std::string& url) {
        if (url != stopped)
            return;
        // Whatever the serial of the first page's commit, the held page's
        // is a later one.
        ASSERT_TRUE(EngineConnection::Running()->SendToView(wintest::LastPageEngine()->ViewId(),
                                                            "go", {"1"}));
        // The host takes its time before it stops the view, as one that
        // asks the player something does.
        wintest::PumpFor(1500);
        ranBeforeTheStop = server.CountRequests("/ran");
        view->Stop();
    };
    view->Navigate2(stopped.c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return view->Logged("nav " + stopped); }, kPageTimeoutMs));
    EXPECT_EQ(ranBeforeTheStop, 0);
    wintest::PumpFor(kNothingComesMs);
    EXPECT_EQ(server.CountRequests("/ran"), 0);
    EXPECT_FALSE(view->Logged("doc " + stopped));
    EXPECT_TRUE(Near(ViewPixel(300, 50), kGreen)) << std::hex << ViewPixel(300, 50);
}

// What the view does not show (the operator's client program, a page sent
// as an attachment) is no commit: the host hears nothing of it, the view
// keeps its page and its address, and nothing is saved.
TEST_F(EngineViewTest, AnAnswerTheViewDoesNotShowIsNoCommitAndIsNotSaved) {
    wintest::DemoSite site;
    ASSERT_TRUE(site.IsReady());
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    const std::string shown = server.Url("/page");
    for (const std::string path : {"/client/kelvarn-setup.exe", "/client/release-notes.html"}) {
        SCOPED_TRACE(path);
        const std::size_t heard = view->log.size();
        view->Navigate2(site.PortalUrl(path).c_str());
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return site.CountRequests("portal GET " + path) == 1; }, kPageTimeoutMs));
        // The load ends, with no word to the host.
        EXPECT_TRUE(wintest::PumpUntil([&] { return !IsBusy(view); }, kPageTimeoutMs));
        wintest::PumpFor(kNothingComesMs);
        EXPECT_EQ(std::vector<std::string>(view->log.begin() + heard, view->log.end()),
                  std::vector<std::string>{});
        EXPECT_EQ(LocationOf(view), shown);
        EXPECT_TRUE(Near(ViewPixel(300, 50), kGreen)) << std::hex << ViewPixel(300, 50);
    }
    std::string saved;
    ASSERT_TRUE(
        wintest::RunShell("find $HOME -name 'kelvarn-setup*' -o -name 'release-notes*'", saved));
    EXPECT_EQ(saved, "");
}

TEST_F(EngineViewTest, TheBodyIsStyledThroughTheDocument) {
    ASSERT_NO_FATAL_FAILURE(Load("/bordered"));
    ASSERT_TRUE(PumpUntilPixel(10, 150, kRed)) << std::hex << ViewPixel(10, 150);

    IDispatch* pDisp = view->GetHtmlDocument();
    ASSERT_NE(pDisp, nullptr);
    IHTMLDocument2* pDocument = nullptr;
    ASSERT_EQ(pDisp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&pDocument)),
              S_OK);
    IHTMLElement* pBody = nullptr;
    ASSERT_EQ(pDocument->get_body(&pBody), S_OK);
    ASSERT_NE(pBody, nullptr);
    IHTMLBodyElement* pBodyElement = nullptr;
    ASSERT_EQ(pBody->QueryInterface(IID_IHTMLBodyElement, reinterpret_cast<void**>(&pBodyElement)),
              S_OK);
    BSTR no = SysAllocString(L"no");
    EXPECT_EQ(pBodyElement->put_scroll(no), S_OK);
    IHTMLStyle* pStyle = nullptr;
    ASSERT_EQ(pBody->get_style(&pStyle), S_OK);
    ASSERT_NE(pStyle, nullptr);
    BSTR hidden = SysAllocString(L"hidden");
    BSTR none = SysAllocString(L"none");
    EXPECT_EQ(pStyle->put_overflow(hidden), S_OK);
    EXPECT_EQ(pStyle->put_border(none), S_OK);
    SysFreeString(no);
    SysFreeString(hidden);
    SysFreeString(none);
    pStyle->Release();
    pBodyElement->Release();
    pBody->Release();
    pDocument->Release();
    pDisp->Release();

    // The border is gone: the body's own background reaches the edge.
    EXPECT_TRUE(PumpUntilPixel(10, 150, kGreen)) << std::hex << ViewPixel(10, 150);
}

TEST_F(EngineViewTest, SilentPagesRaiseNoDialog) {
    ASSERT_EQ(view->GetBrowser()->put_Silent(VARIANT_TRUE), S_OK);
    ASSERT_NO_FATAL_FAILURE(Load("/alert"));
    // The script went on past its dialog at once.
    EXPECT_TRUE(PumpUntilPixel(200, 150, kGreen)) << std::hex << ViewPixel(200, 150);
}

TEST_F(EngineViewTest, ClosingTheWindowLeavesNoEngineProcess) {
    ASSERT_NO_FATAL_FAILURE(Load("/page"));
    const unsigned long enginePid = wintest::LastPageEngine()->EngineProcessId();
    ASSERT_TRUE(wintest::IsProcessAlive(enginePid));
    const std::set<unsigned long> tree = wintest::ProcessTree(enginePid);
    // The engine itself and the page engine's own processes below it.
    EXPECT_GE(tree.size(), 3u) << testing::PrintToString(tree);

    parent.DestroyWindow();
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return std::none_of(tree.begin(), tree.end(), wintest::IsProcessAlive); }, 10000))
        << testing::PrintToString(tree);
}

// --- The portal view ------------------------------------------------------

class CRecordingPortalView : public CMyHtmlView {
public:
    void OnNavigateComplete2(LPCSTR strURL) override {
        urls.emplace_back(strURL);
        // A server's page would be handed to the launcher, which this view
        // has none of: its arrival here is what counts.
        if (!server_rules::CompletedUrlNamesServer(strURL))
            CMyHtmlView::OnNavigateComplete2(strURL);
    }
    std::vector<std::string> urls;
};

class EnginePortalViewTest : public testing::Test {
protected:
    void SetUp() override {
        wintest::ForgetRecordedPageEngines();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "portal test", WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 560, 460), nullptr, 0));
        // Made hidden, as the launcher makes it, until the portal has a page.
        view = new CRecordingPortalView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD, CRect(20, 20, 420, 320), &parent,
                                 AFX_IDW_PANE_FIRST));
        ASSERT_NE(wintest::LastPageEngine(), nullptr);
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
    }

    wintest::PageServer server{{{"/portal",
                                 {"<html><body style='margin:0;background:#20c020'>"
                                  "<a href='/game?server_id=28' style='display:block;width:300px;"
                                  "height:60px;background:#2020c0'>S28</a></body></html>"}},
                                {"/game", {"<html><body>game</body></html>"}}}};
    wintest::ScopedBrowserFactory engine{&wintest::MakeRecordedPageEngine};
    CWnd parent;
    CRecordingPortalView* view = nullptr;
};

TEST_F(EnginePortalViewTest, TheServerListShowsAndAClickOnAServerReachesTheView) {
    view->Navigate2(server.Url("/portal").c_str());
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return IsWindowVisible(view->m_hWnd) && wintest::LastPageEngine()->HasPainted(); },
        kPageTimeoutMs));
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return Near(wintest::ClientPixel(view->m_hWnd, 100, 30), kBlue); }));

    ClickInView(view, 100, 30);
    const std::string serverUrl = server.Url("/game?server_id=28");
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return !view->urls.empty() && view->urls.back() == serverUrl; }, kPageTimeoutMs))
        << testing::PrintToString(view->urls);
}

TEST_F(EnginePortalViewTest, APortalThatCannotBeReachedLeavesTheViewHidden) {
    // A port that nothing listens on any more (the page server keeps the
    // socket layer started).
    int port = 0;
    closesocket(wintest::ListenOnLoopback(port));
    view->Navigate2(("http://127.0.0.1:" + std::to_string(port) + "/orvikwd").c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] {
        VARIANT_BOOL busy = VARIANT_TRUE;
        view->GetBrowser()->get_Busy(&busy);
        return busy == VARIANT_FALSE;
    }));
    wintest::PumpFor(kNothingComesMs);
    // No error page of the engine's own completes a navigation.
    EXPECT_TRUE(view->urls.empty()) << testing::PrintToString(view->urls);
    EXPECT_FALSE(IsWindowVisible(view->m_hWnd));
}

// A portal whose server list sits in a frame: the frame's navigations are
// reported as the platform's control reports them (its navigation complete
// and its document complete), and a server link inside the frame hands the
// server over as one in the page itself does.
class RecordingOwner : public CPortalOwner {
public:
    int OpenGameWindow(CString strUrl) override {
        picks.push_back(strUrl.str());
        return 0;
    }
    void OnPortalShown() override {}
    std::vector<std::string> picks;
};

class CFramedPortal : public CMyHtmlView {
public:
    void OnNavigateComplete2(LPCSTR strURL) override {
        log.push_back("nav " + std::string(strURL));
        CMyHtmlView::OnNavigateComplete2(strURL);
    }
    void OnDocumentComplete(LPCSTR strURL) override { log.push_back("doc " + std::string(strURL)); }
    std::vector<std::string> log;
};

// The framed portal in a window of its own, its picks recorded.
struct FramedPortalRun {
    bool Open(const std::string& url) {
        if (!parent.CreateEx(0, nullptr, "frame test", WS_POPUP | WS_VISIBLE,
                             CRect(40, 40, 560, 460), nullptr, 0))
            return false;
        view = new CFramedPortal;
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(60, 50, 460, 350), &parent,
                          AFX_IDW_PANE_FIRST))
            return false;
        view->m_pLauncher = &owner;
        view->Navigate2(url.c_str());
        return true;
    }
    ~FramedPortalRun() {
        if (parent.m_hWnd)
            parent.DestroyWindow();
    }

    wintest::ScopedBrowserFactory engine{&wintest::MakeRecordedPageEngine};
    RecordingOwner owner;
    CWnd parent;
    CFramedPortal* view = nullptr;
};

TEST(EngineFrameTest, AFramesNavigationsAreReportedAndAServerLinkInItHandsTheServerOver) {
    const char kList[] = "<html><body style='margin:0;background:#20c020'>"
                         "<a href='/game?server_id=9' style='display:block;width:200px;"
                         "height:100px;background:#c02020'></a></body></html>";
    const char kFramed[] = "<html><body style='margin:0;background:#2020c0'>"
                           "<iframe src='/list' style='width:300px;height:200px;border:0'>"
                           "</iframe></body></html>";
    wintest::PageServer server{{{"/framed", {kFramed}},
                                {"/list", {kList}},
                                {"/game", {"<html><body>game</body></html>"}}}};
    FramedPortalRun run;
    ASSERT_TRUE(run.Open(server.Url("/framed")));
    CFramedPortal* view = run.view;
    RecordingOwner& owner = run.owner;
    const auto logged = [&](const std::string& entry) {
        return std::find(view->log.begin(), view->log.end(), entry) != view->log.end();
    };
    EXPECT_TRUE(
        wintest::PumpUntil([&] { return logged("doc " + server.Url("/list")); }, kPageTimeoutMs))
        << testing::PrintToString(view->log);
    EXPECT_TRUE(logged("nav " + server.Url("/list")));
    ASSERT_TRUE(wintest::PumpUntil([&] { return wintest::LastPageEngine()->HasPainted(); },
                                   kPageTimeoutMs));

    ClickInView(view, 100, 50);
    EXPECT_TRUE(wintest::PumpUntil([&] { return !owner.picks.empty(); }, kPageTimeoutMs))
        << testing::PrintToString(view->log);
    EXPECT_EQ(owner.picks, std::vector<std::string>{server.Url("/game?server_id=9")});
}

// A portal whose frame itself is a server's page: the pick is made at the
// frame's navigation, and the game's page never runs in the portal, not even
// its first script, nor fetches anything there.
TEST(EngineFrameTest, AFrameThatIsAServersPageNeverRunsInThePortal) {
    const char kFramed[] = "<html><body style='margin:0;background:#2020c0'>"
                           "<iframe src='/game?server_id=4' style='width:300px;height:200px'>"
                           "</iframe></body></html>";
    const char kGame[] = "<html><head><script>new Image().src = '/ran';</script></head>"
                         "<body><img src='/picture'></body></html>";
    wintest::PageServer server{{{"/framed", {kFramed}}, {"/game", {kGame}}}};
    FramedPortalRun run;
    ASSERT_TRUE(run.Open(server.Url("/framed")));
    CFramedPortal* view = run.view;
    RecordingOwner& owner = run.owner;

    EXPECT_TRUE(wintest::PumpUntil([&] { return !owner.picks.empty(); }, kPageTimeoutMs))
        << testing::PrintToString(view->log);
    EXPECT_EQ(owner.picks, std::vector<std::string>{server.Url("/game?server_id=4")});
    wintest::PumpFor(kNothingComesMs);
    EXPECT_EQ(server.CountRequests("/ran"), 0);
    EXPECT_EQ(server.CountRequests("/picture"), 0);
    EXPECT_EQ(server.CountRequests("/game?server_id=4"), 1);
}

} // namespace
