// The portal an engine started ahead of the program loads while Wine starts:
// the program's first view that asks for it takes the page as it is, fetched
// once, and hears of its load as of its own; a page gone stale, or another
// address asked for, is loaded afresh; and nothing of the page runs before
// the view lets it, so a page the view stops never runs at all.
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/engine/private_engine_test.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/private_profile.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/waiting_engine_run.h"
#include "tests/win/support/win_test_support.h"

#include "engine-control/channel/engine_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPageTimeoutMs = 20000;
// The page tells the server when its script runs.
const char kPortalPage[] = "<html><body style='margin:0;background:#20c020'>"
                           "<script>fetch('/ran')</script></body></html>";
const char kOtherPage[] = "<html><body style='margin:0;background:#2020c0'></body></html>";

// What the view heard, in order.
class CRecordingView : public CHtmlView {
public:
    void OnNavigateComplete2(LPCSTR strURL) override {
        heard.push_back("navigated " + std::string(strURL));
        // As the portal hands a server over: the page is stopped where it
        // is told of.
        if (stopOn == strURL)
            Stop();
    }
    void OnDocumentComplete(LPCSTR strURL) override {
        heard.push_back("completed " + std::string(strURL));
    }
    std::vector<std::string> heard;
    std::string stopOn;
};

class PortalPreloadTest : public PrivateEngineTest {
protected:
    PortalPreloadTest() : PrivateEngineTest("tk-preload-profile", "portal preload test") {}

    void SetUp() override {
        ASSERT_TRUE(server.IsListening());
        PrivateEngineTest::SetUp();
    }

    // An engine waiting for this test with the portal preloaded, fresh for
    // `freshForMs` after its answer; the page asked for already.
    std::unique_ptr<wintest::WaitingEngineRun> PreloadingEngine(int freshForMs) {
        const int before = server.CountRequests("/portal");
        auto engine = std::make_unique<wintest::WaitingEngineRun>(
            20, "700",
            std::vector<std::string>{"--portal", server.Url("/portal"), "--fresh-for",
                                     std::to_string(freshForMs)});
        EXPECT_NE(engine->Pid(), 0u);
        EXPECT_TRUE(wintest::PumpUntil([&] { return server.CountRequests("/portal") > before; },
                                       kPageTimeoutMs));
        return engine;
    }
    CRecordingView* OpenView() {
        auto* view = new CRecordingView;
        EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 320),
                                 &parent, AFX_IDW_PANE_FIRST));
        return view;
    }
    static bool Heard(const CRecordingView& view, const std::string& what) {
        return std::find(view.heard.begin(), view.heard.end(), what) != view.heard.end();
    }

    wintest::PageServer server{{{"/portal", {kPortalPage}}, {"/other", {kOtherPage}}}};
};

// The page the view asks for, whether the preload is fresh then, and what
// the server sees: the page's fetches, and how often its script ran.
TEST_F(PortalPreloadTest, TheFirstViewTakesTheFreshPortalAndLoadsAnythingElseAfresh) {
    const struct {
        const char* name;
        const char* path;
        int freshForMs;
        int portalFetches;
        int runs;
    } cases[] = {
        {"taken", "/portal", 8000, 1, 1},
        {"stale", "/portal", 200, 2, 1},
        {"another address", "/other", 8000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int portalBefore = server.CountRequests("/portal");
        const int runsBefore = server.CountRequests("/ran");
        wintest::ScopedBrowserFactory factory{&wintest::MakePageEngineControl};
        const auto engine = PreloadingEngine(c.freshForMs);
        if (c.freshForMs < 1000)
            wintest::PumpFor(1000); // older than the limit
        engine->Hand();
        CRecordingView* view = OpenView();
        const std::string url = server.Url(c.path);
        view->Navigate2(url.c_str());
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return Heard(*view, "completed " + url); }, kPageTimeoutMs));
        if (c.runs) {
            EXPECT_TRUE(wintest::PumpUntil(
                [&] { return server.CountRequests("/ran") == runsBefore + c.runs; }));
        }
        // Heard once, as of a load of its own, in order.
        EXPECT_EQ(view->heard, (std::vector<std::string>{"navigated " + url, "completed " + url}));
        EXPECT_EQ(server.CountRequests("/portal") - portalBefore, c.portalFetches);
        EXPECT_EQ(server.CountRequests("/ran") - runsBefore, c.runs);
        view->DestroyWindow();
        wintest::PumpUntil([] { return !EngineConnection::Running(); });
        wintest::WaitingEngineRun::ClearHand();
    }
}

// The view stops the preloaded page where it hears of it, as the portal
// stops a server's page it hands over: none of the page ever runs.
TEST_F(PortalPreloadTest, APreloadedPageTheViewStopsNeverRuns) {
    wintest::ScopedBrowserFactory factory{&wintest::MakePageEngineControl};
    const auto engine = PreloadingEngine(8000);
    engine->Hand();
    CRecordingView* view = OpenView();
    const std::string url = server.Url("/portal");
    view->stopOn = url;
    view->Navigate2(url.c_str());
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return Heard(*view, "navigated " + url); }, kPageTimeoutMs));
    // The view goes on to another page, as the portal does to its next.
    const std::string other = server.Url("/other");
    view->Navigate2(other.c_str());
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return Heard(*view, "completed " + other); }, kPageTimeoutMs));
    EXPECT_EQ(server.CountRequests("/ran"), 0);
    EXPECT_EQ(server.CountRequests("/portal"), 1);
    EXPECT_FALSE(Heard(*view, "completed " + url));
}

} // namespace
