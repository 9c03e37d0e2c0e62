// Hostile pages from the demo site (its /hostile/ set) in a view drawn by the
// real page engine: whatever a page throws at it, the program keeps
// answering, the engine's channel stays up and the view goes on to the next
// page, and a page's new windows stay within what the player asked for.
#include "engine-control/views/engine_browser.h"
#include "engine-protocol/engine_protocol.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/hostile/answer_watch.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <exdispid.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using wintest::Near;

constexpr COLORREF kGreen = RGB(0x20, 0xC0, 0x20);
constexpr COLORREF kBlue = RGB(0x20, 0x20, 0xC0);
// A page's first paint may take a few seconds in a fresh prefix.
constexpr int kPageTimeoutMs = 20000;
// Where the hostile pages put the thing to point at: a block 400x100 at
// the top left, and the server-id page one such block under another.
constexpr int kBlockX = 200;
constexpr int kBlockY = 50;
constexpr int kBlockHeight = 100;

class CHostileView : public CHtmlView {
public:
    void OnNavigateComplete2(LPCSTR strURL) override {
        log.push_back("nav " + std::string(strURL));
    }
    void OnDocumentComplete(LPCSTR strURL) override { log.push_back("doc " + std::string(strURL)); }
    void OnStatusTextChange(LPCSTR strText) override { statusTexts.emplace_back(strText); }
    void OnNewWindow3(IDispatch**, BOOL* Cancel, unsigned long, LPCSTR, LPCSTR bstrUrl) {
        newWindows.emplace_back(bstrUrl);
        *Cancel = cancelNewWindows ? TRUE : FALSE;
    }
    bool Logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    std::vector<std::string> log;
    std::vector<std::string> statusTexts;
    std::vector<std::string> newWindows;
    bool cancelNewWindows = true;
    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CHostileView, CHtmlView)
ON_EVENT(CHostileView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnNewWindow3, IDispatch**, BOOL*,
         unsigned long, LPCSTR, LPCSTR)
END_EVENTSINK_MAP()

// The engine's processes together: the engine and WebKit's own below it.
unsigned long EngineTreeKiB(unsigned long enginePid) {
    unsigned long total = 0;
    for (const unsigned long pid : wintest::ProcessTree(enginePid))
        total += wintest::ProportionalSetKiB(pid);
    return total;
}

// The entries of a process's environment as the system shows it.
std::vector<std::string> EnvironmentOf(unsigned long pid) {
    std::ifstream file("Z:\\proc\\" + std::to_string(pid) + "\\environ", std::ios::binary);
    const std::string block((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t end = std::min(block.find('\0', start), block.size());
        entries.push_back(block.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

class HostilePageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.IsReady());
        wintest::ForgetRecordedPageEngines();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "hostile page test", WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 520, 640), nullptr, 0));
        view = new CHostileView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 460, 580),
                                 &parent, AFX_IDW_PANE_FIRST));
        ASSERT_NE(wintest::LastPageEngine(), nullptr);
        watch = std::make_unique<hostiletest::AnswerWatch>(parent.m_hWnd);
    }
    void TearDown() override {
        if (watch) {
            // The program answered throughout, whatever the page did.
            EXPECT_EQ(watch->Unanswered(), 0);
            EXPECT_LT(watch->LongestMs(), hostiletest::kAnswerTimeoutMs);
            RecordProperty("longest_answer_ms", std::to_string(watch->LongestMs()));
            watch.reset();
        }
        if (parent.m_hWnd)
            parent.DestroyWindow();
        SetCursorPos(0, 0);
    }

    // Loads the page at `path` and waits until it is complete and drawn.
    void Load(const std::string& path) {
        const std::string url = site.PortalUrl(path);
        view->Navigate2(url.c_str());
        ASSERT_TRUE(wintest::PumpUntil([&] { return view->Logged("doc " + url); }, kPageTimeoutMs))
            << testing::PrintToString(view->log);
        ASSERT_TRUE(wintest::PumpUntil([&] { return wintest::LastPageEngine()->HasPainted(); },
                                       kPageTimeoutMs));
    }
    // Loads a hostile page and waits for its block on the screen.
    void LoadWithBlock(const std::string& path) {
        ASSERT_NO_FATAL_FAILURE(Load(path));
        ASSERT_TRUE(PumpUntilPixel(kBlockX, kBlockY, kBlue))
            << std::hex << ViewPixel(kBlockX, kBlockY);
    }
    // The engine that drew the hostile page is the one that draws the next
    // one: its channel stayed up, and the view completes and paints it.
    void ExpectTheViewGoesOn() {
        const unsigned long engine = wintest::LastPageEngine()->EngineProcessId();
        ASSERT_NO_FATAL_FAILURE(Load("/hostile/x"));
        EXPECT_TRUE(PumpUntilPixel(kBlockX, kBlockY, kGreen))
            << std::hex << ViewPixel(kBlockX, kBlockY);
        EXPECT_EQ(wintest::LastPageEngine()->EngineProcessId(), engine);
    }
    POINT OnScreen(int x, int y) {
        POINT point = {x, y};
        view->ClientToScreen(&point);
        return point;
    }
    COLORREF ViewPixel(int x, int y) { return wintest::ClientPixel(view->m_hWnd, x, y); }
    bool PumpUntilPixel(int x, int y, COLORREF color) {
        return wintest::PumpUntil([&] { return Near(ViewPixel(x, y), color); }, kPageTimeoutMs);
    }
    // Points at (x, y) of the view until the engine reports a status text
    // for it, and gives that text.
    std::string HoverStatusText(int x, int y) {
        view->statusTexts.clear();
        // From off the view, so that the engine sees the pointer arrive.
        wintest::PointerMoveTo(OnScreen(-10, -10));
        wintest::PumpFor(100);
        wintest::PointerMoveTo(OnScreen(x, y));
        wintest::PumpUntil(
            [&] { return !view->statusTexts.empty() && !view->statusTexts.back().empty(); });
        return view->statusTexts.empty() ? std::string() : view->statusTexts.back();
    }

    wintest::DemoSite site{0, wintest::SiteExtras::kHostilePages};
    wintest::ScopedBrowserFactory engine{&wintest::MakeRecordedPageEngine};
    CWnd parent;
    CHostileView* view = nullptr;
    std::unique_ptr<hostiletest::AnswerWatch> watch;
};

TEST_F(HostilePageTest, ALinkTooLongForTheChannelIsReportedCutAndTheViewGoesOn) {
    ASSERT_NO_FATAL_FAILURE(LoadWithBlock("/hostile/long-link"));
    const std::string text = HoverStatusText(kBlockX, kBlockY);
    EXPECT_EQ(text.size(), engine::kMaxTextLength);
    EXPECT_EQ(text.rfind(site.PortalUrl("/hostile/x?pad=aaaa"), 0), 0u) << text.substr(0, 80);
    ExpectTheViewGoesOn();
}

TEST_F(HostilePageTest, AStatusTextOf64KiBArrivesWhole) {
    ASSERT_NO_FATAL_FAILURE(LoadWithBlock("/hostile/status"));
    const std::string text = HoverStatusText(kBlockX, kBlockY);
    // The page's address of 64 KiB after the site's own part.
    EXPECT_EQ(text.size(), site.PortalUrl("").size() + 64 * 1024);
    RecordProperty("engine_kib_after_64k_status",
                   std::to_string(EngineTreeKiB(wintest::LastPageEngine()->EngineProcessId())));
    ExpectTheViewGoesOn();
}

TEST_F(HostilePageTest, APageSendingItselfToAnAddressTooLongForTheChannelStaysWhereItIs) {
    ASSERT_NO_FATAL_FAILURE(LoadWithBlock("/hostile/long-location"));
    wintest::PumpFor(1500);
    EXPECT_EQ(view->log.back(), "doc " + site.PortalUrl("/hostile/long-location"));
    EXPECT_EQ(site.CountRequests("portal GET /hostile/x"), 0);
    ExpectTheViewGoesOn();
}

TEST_F(HostilePageTest, TenThousandLinksAreDrawnAndPointedAt) {
    ASSERT_NO_FATAL_FAILURE(LoadWithBlock("/hostile/links"));
    const unsigned long before = EngineTreeKiB(wintest::LastPageEngine()->EngineProcessId());
    // Over the links below the block, back and forth.
    for (int i = 0; i < 5; ++i) {
        wintest::PointerMoveTo(OnScreen(30 + 40 * i, 130));
        wintest::PointerMoveTo(OnScreen(30 + 40 * i, 400));
    }
    wintest::PumpFor(500);
    const unsigned long after = EngineTreeKiB(wintest::LastPageEngine()->EngineProcessId());
    RecordProperty("engine_kib_with_10000_links", std::to_string(before));
    RecordProperty("engine_kib_after_pointing", std::to_string(after));
    EXPECT_FALSE(view->statusTexts.empty());
    ExpectTheViewGoesOn();
}

TEST_F(HostilePageTest, ScriptDialogsInALoopHoldNeitherTheProgramNorTheView) {
    ASSERT_NO_FATAL_FAILURE(Load("/hostile/alerts"));
    // The page's script raises dialogs from here on, for ever.
    wintest::PumpFor(3000);
    ExpectTheViewGoesOn();
}

TEST_F(HostilePageTest, APageThatNeverEndsCanBeLeft) {
    const std::string url = site.PortalUrl("/hostile/endless");
    view->Navigate2(url.c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return view->Logged("nav " + url); }, kPageTimeoutMs))
        << testing::PrintToString(view->log);
    wintest::PumpFor(2000);
    EXPECT_FALSE(view->Logged("doc " + url));
    ExpectTheViewGoesOn();
}

// A click whose handler opens 200 windows, in two ways: window.open, and
// clicks on 200 links that open in a new window.
struct ManyWindowsCase {
    const char* name;
    const char* path;
    const char* firstWindow; // the one window reported
};

class HostileManyWindowsTest : public HostilePageTest,
                               public testing::WithParamInterface<ManyWindowsCase> {};

TEST_P(HostileManyWindowsTest, OneClickAsksForOneWindow) {
    ASSERT_NO_FATAL_FAILURE(LoadWithBlock(GetParam().path));
    ASSERT_TRUE(wintest::PointerClick(OnScreen(kBlockX, kBlockY)));
    ASSERT_TRUE(wintest::PumpUntil([&] { return !view->newWindows.empty(); }))
        << testing::PrintToString(view->log);
    wintest::PumpFor(2000);
    EXPECT_EQ(view->newWindows, std::vector<std::string>{site.PortalUrl(GetParam().firstWindow)});

    // The next click is the player's again: it gets its one window.
    ASSERT_TRUE(wintest::PointerClick(OnScreen(kBlockX, kBlockY)));
    EXPECT_TRUE(wintest::PumpUntil([&] { return view->newWindows.size() == 2; }));
    wintest::PumpFor(1000);
    EXPECT_EQ(view->newWindows.size(), 2u);
    ExpectTheViewGoesOn();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HostileManyWindowsTest,
    testing::Values(ManyWindowsCase{"WindowOpen", "/hostile/popups", "/game?server_id=9&n=0"},
                    ManyWindowsCase{"LinksClicked", "/hostile/blank-links", "/hostile/opened?n=0"}),
    [](const testing::TestParamInfo<ManyWindowsCase>& info) { return info.param.name; });

// The engine's process shows no launch token once it is admitted.
TEST_F(HostilePageTest, TheLaunchTokenIsGoneFromTheEnginesEnvironment) {
    ASSERT_NO_FATAL_FAILURE(Load("/hostile/x"));
    const std::vector<std::string> environment =
        EnvironmentOf(wintest::LastPageEngine()->EngineProcessId());
    ASSERT_GT(environment.size(), 3u);
    const std::string name = "TK_ENGINE_TOKEN=";
    for (const std::string& entry : environment)
        EXPECT_TRUE(entry.rfind(name, 0) != 0 || entry.size() == name.size()) << entry;
}

} // namespace
