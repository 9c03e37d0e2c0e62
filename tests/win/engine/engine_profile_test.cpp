// The program's one page engine with the demo operator site: one engine
// process and one cookie store for every view, cookies that outlive the
// engine when they say so, the cache purge, the profile's folders, and the
// views coming back after the engine's processes die.
#include "engine-control/channel/engine_connection.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>
#include <iostream>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using wintest::CPageView;

using wintest::Near;

constexpr int kPageTimeoutMs = 20000;
constexpr COLORREF kSkin = RGB(0xC0, 0x20, 0xC0);
constexpr COLORREF kGreen = RGB(0x20, 0xC0, 0x20);
const char kGreenPage[] = "<html><body style='margin:0;background:#20c020'></body></html>";

// A window whose background stands for the skin behind the views.
const char* SkinClass() {
    static const char* const name = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = CreateSolidBrush(kSkin);
        wc.lpszClassName = L"TkSkinTest";
        RegisterClassExW(&wc);
        return "TkSkinTest";
    }();
    return name;
}

class EngineProfileTest : public testing::Test {
protected:
    void SetUp() override {
        wintest::ForgetRecordedPageEngines();
        // A profile of this test's own.
        root = wintest::ScratchPath("profile");
        savedData = wintest::EnvironmentValue("XDG_DATA_HOME");
        savedCache = wintest::EnvironmentValue("XDG_CACHE_HOME");
        SetEnvironmentVariableA("XDG_DATA_HOME", (root + "/data").c_str());
        SetEnvironmentVariableA("XDG_CACHE_HOME", (root + "/cache").c_str());
        ASSERT_TRUE(site.IsReady());
        ASSERT_TRUE(parent.CreateEx(0, SkinClass(), "profile test",
                                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                    CRect(40, 40, 700, 400), nullptr, 0));
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
        wintest::PumpUntil([] { return !EngineConnection::Running(); });
        SetEnvironmentVariableA("XDG_DATA_HOME", savedData.empty() ? nullptr : savedData.c_str());
        SetEnvironmentVariableA("XDG_CACHE_HOME",
                                savedCache.empty() ? nullptr : savedCache.c_str());
        std::string out;
        wintest::RunShell("rm -rf " + root, out);
    }

    // A view in the left or right half of the window.
    CPageView* MakeView(int slot) {
        auto* view = new CPageView;
        const CRect rect(20 + slot * 320, 20, 320 + slot * 320, 320);
        EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, &parent,
                                 AFX_IDW_PANE_FIRST + slot));
        return view;
    }
    static bool Load(CPageView* view, const std::string& url, const std::string& completes = "") {
        view->Navigate2(url.c_str());
        const std::string done = completes.empty() ? url : completes;
        return wintest::PumpUntil(
            [&] {
                return std::find(view->completed.begin(), view->completed.end(), done) !=
                       view->completed.end();
            },
            kPageTimeoutMs);
    }
    bool LogIn(CPageView* view, const std::string& name, bool remember) {
        return Load(view, site.PortalUrl("/login?name=" + name + (remember ? "&remember=1" : "")),
                    site.PortalUrl("/orvikwd?site_id=1&page_id=1&subpage_id=1"));
    }
    // Ends every view and waits until the engine's processes are gone.
    void EndAllViews() {
        const unsigned long pid = wintest::RecordedPageEngines().back()->EngineProcessId();
        const std::set<unsigned long> tree = wintest::ProcessTree(pid);
        parent.DestroyWindow();
        wintest::ForgetRecordedPageEngines();
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return std::none_of(tree.begin(), tree.end(), wintest::IsProcessAlive); },
            10000));
        ASSERT_TRUE(parent.CreateEx(0, SkinClass(), "profile test", WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 700, 400), nullptr, 0));
    }
    std::string GamePlayerLine(int server) const {
        return "portal GET /game?server_id=" + std::to_string(server);
    }

    std::string root, savedData, savedCache;
    wintest::DemoSite site;
    wintest::ScopedBrowserFactory engine{&wintest::MakeRecordedPageEngine};
    CWnd parent;
};

TEST_F(EngineProfileTest, TwoViewsShareOneEngineAndTheLoginOfEither) {
    CPageView* portal = MakeView(0);
    CPageView* game = MakeView(1);
    ASSERT_EQ(wintest::RecordedPageEngines().size(), 2u);

    ASSERT_TRUE(LogIn(portal, "Ada", false));
    EXPECT_EQ(wintest::RecordedPageEngines()[0]->EngineProcessId(),
              wintest::RecordedPageEngines()[1]->EngineProcessId());
    EXPECT_NE(wintest::RecordedPageEngines()[0]->EngineProcessId(), 0u);
    ASSERT_TRUE(Load(game, site.PortalUrl("/game?server_id=28")));
    EXPECT_EQ(site.CountRequests(GamePlayerLine(28) + " player=Ada"), 1)
        << testing::PrintToString(site.Requests());
}

TEST_F(EngineProfileTest, ARememberedLoginOutlivesTheEngineASessionOneDoesNot) {
    struct Case {
        const char* name;
        bool remember;
        int server;
        const char* seenAfterRestart;
    };
    // In this order: the remembered login is kept for the rest of the test.
    const Case cases[] = {{"Drop", false, 21, ""}, {"Keep", true, 15, " player=Keep"}};
    for (const Case& c : cases) {
        CPageView* view = MakeView(0);
        ASSERT_TRUE(LogIn(view, c.name, c.remember)) << c.name;
        ASSERT_NO_FATAL_FAILURE(EndAllViews());
        view = MakeView(1);
        ASSERT_TRUE(Load(view, site.PortalUrl("/game?server_id=" + std::to_string(c.server))));
        EXPECT_EQ(site.CountRequests(GamePlayerLine(c.server) + c.seenAfterRestart), 1)
            << c.name << testing::PrintToString(site.Requests());
    }
}

TEST_F(EngineProfileTest, ThePurgeFetchesCachedResourcesAgainAndKeepsTheLogin) {
    CPageView* view = MakeView(0);
    ASSERT_TRUE(LogIn(view, "Ada", false));
    const std::string crest = "portal GET /crest.svg player=Ada";
    ASSERT_TRUE(Load(view, site.PortalUrl("/game?server_id=28")));
    ASSERT_TRUE(wintest::PumpUntil([&] { return site.CountRequests(crest) == 1; }, kPageTimeoutMs));
    // Cached: another page with the same crest does not fetch it.
    ASSERT_TRUE(Load(view, site.PortalUrl("/game?server_id=21")));
    wintest::PumpFor(500);
    EXPECT_EQ(site.CountRequests(crest), 1);

    PurgePageEngineCaches();
    ASSERT_TRUE(Load(view, site.PortalUrl("/game?server_id=28"), ""));
    EXPECT_TRUE(wintest::PumpUntil([&] { return site.CountRequests(crest) == 2; }, kPageTimeoutMs))
        << testing::PrintToString(site.Requests());
    EXPECT_EQ(site.CountRequests(GamePlayerLine(28) + " player=Ada"), 2);
}

TEST_F(EngineProfileTest, ThePurgeWithoutAnEngineDoesNothing) {
    ASSERT_FALSE(EngineConnection::Running());
    PurgePageEngineCaches();
    EXPECT_FALSE(EngineConnection::Running());
}

TEST_F(EngineProfileTest, TheProfileFoldersAreNamedAfterTheProgramAndPrivate) {
    // One folder there already, open to others: it is narrowed.
    ASSERT_TRUE(CreateDirectoryW(wintest::DrivePath(root).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(wintest::DrivePath(root + "/cache").c_str(), nullptr));
    std::string out;
    ASSERT_TRUE(wintest::RunShell("mkdir -m 755 " + root + "/cache/TavemoKelvarn", out));

    CPageView* view = MakeView(0);
    ASSERT_TRUE(LogIn(view, "Ada", true));
    ASSERT_TRUE(wintest::RunShell("cd " + root +
                                      " && stat -c '%n %a' data/* cache/* && "
                                      "ls data/TavemoKelvarn",
                                  out));
    EXPECT_NE(out.find("data/TavemoKelvarn 700\ncache/TavemoKelvarn 700\n"), std::string::npos)
        << out;
    // Nothing named after the path the engine was started by, and the
    // cookies in the profile.
    EXPECT_EQ(out.find(':'), std::string::npos) << out;
    EXPECT_EQ(out.find("webkit-host"), std::string::npos) << out;

    EXPECT_NE(out.find("cookies.sqlite"), std::string::npos) << out;
}

// --- When the engine's processes die ------------------------------------------

class EngineRecoveryTest : public EngineProfileTest {
protected:
    COLORREF PixelOf(CPageView* view) { return wintest::ClientPixel(view->m_hWnd, 150, 150); }
    bool PumpUntilColor(CPageView* view, COLORREF color) {
        return wintest::PumpUntil([&] { return Near(PixelOf(view), color); }, kPageTimeoutMs);
    }
    wintest::PageServer server{{{"/green", {kGreenPage}}}};
};

unsigned long RendererOf(unsigned long enginePid) {
    for (const unsigned long pid : wintest::ProcessTree(enginePid)) {
        if (wintest::ProcessName(pid).rfind("WebKitWebProces", 0) == 0)
            return pid;
    }
    return 0;
}

TEST_F(EngineRecoveryTest, AViewWhoseRendererDiedLoadsItsPageAgain) {
    CPageView* view = MakeView(0);
    ASSERT_TRUE(Load(view, server.Url("/green")));
    ASSERT_TRUE(PumpUntilColor(view, kGreen));
    const unsigned long renderer = RendererOf(wintest::RecordedPageEngines()[0]->EngineProcessId());
    ASSERT_NE(renderer, 0u);

    ASSERT_TRUE(wintest::SignalProcess(renderer, "KILL"));
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return server.CountRequests("/green") == 2; }, kPageTimeoutMs));
    // A click that a dead renderer would turn grey.
    POINT point = {150, 150};
    view->ClientToScreen(&point);
    SetCursorPos(point.x, point.y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    wintest::PumpFor(500);
    EXPECT_TRUE(PumpUntilColor(view, kGreen)) << std::hex << PixelOf(view);
    EXPECT_NE(RendererOf(wintest::RecordedPageEngines()[0]->EngineProcessId()), 0u);
}

// A renderer that dies again at once (a page that crashes it on every
// load) costs a load every 5 s, not a load as fast as the engine can.
TEST_F(EngineRecoveryTest, ARendererThatDiesAgainIsReloadedAtMostEvery5s) {
    CPageView* view = MakeView(0);
    ASSERT_TRUE(Load(view, server.Url("/green")));
    ASSERT_TRUE(PumpUntilColor(view, kGreen));
    const unsigned long engine = wintest::RecordedPageEngines()[0]->EngineProcessId();
    const unsigned long first = RendererOf(engine);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(wintest::SignalProcess(first, "KILL"));
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return server.CountRequests("/green") == 2; }, kPageTimeoutMs));

    // The page is back, and its new renderer dies too.
    unsigned long second = 0;
    ASSERT_TRUE(wintest::PumpUntil([&] {
        second = RendererOf(engine);
        return second != 0 && second != first;
    }));
    ASSERT_TRUE(wintest::SignalProcess(second, "KILL"));
    wintest::PumpFor(3000);
    EXPECT_EQ(server.CountRequests("/green"), 2) << "loaded again within 3 s of the last load";
    EXPECT_TRUE(
        wintest::PumpUntil([&] { return server.CountRequests("/green") == 3; }, 2000 + 3000))
        << "not loaded again 5 s after the last load";
    EXPECT_TRUE(PumpUntilColor(view, kGreen)) << std::hex << PixelOf(view);
}

TEST_F(EngineRecoveryTest, WithoutAnEngineTheViewsShowTheSkinUntilANewOneDrawsTheirPages) {
    CPageView* left = MakeView(0);
    CPageView* right = MakeView(1);
    ASSERT_TRUE(Load(left, server.Url("/green")));
    ASSERT_TRUE(Load(right, server.Url("/green")));
    ASSERT_TRUE(PumpUntilColor(left, kGreen));
    ASSERT_TRUE(PumpUntilColor(right, kGreen));
    const unsigned long dead = wintest::RecordedPageEngines()[0]->EngineProcessId();

    ASSERT_TRUE(wintest::SignalProcess(dead, "KILL"));
    EXPECT_TRUE(PumpUntilColor(left, kSkin)) << std::hex << PixelOf(left);
    EXPECT_TRUE(PumpUntilColor(right, kSkin)) << std::hex << PixelOf(right);

    EXPECT_TRUE(PumpUntilColor(left, kGreen)) << std::hex << PixelOf(left);
    EXPECT_TRUE(PumpUntilColor(right, kGreen)) << std::hex << PixelOf(right);
    const unsigned long pid = wintest::RecordedPageEngines()[0]->EngineProcessId();
    EXPECT_NE(pid, dead);
    EXPECT_EQ(wintest::RecordedPageEngines()[1]->EngineProcessId(), pid);
    EXPECT_TRUE(wintest::IsProcessAlive(pid));

    // And the new engine ends with the window.
    const std::set<unsigned long> tree = wintest::ProcessTree(pid);
    parent.DestroyWindow();
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return std::none_of(tree.begin(), tree.end(), wintest::IsProcessAlive); }, 10000));
}

// A login without "remember me" lives in a session cookie, which the engine
// that died took with it; the program keeps the run's session cookies and
// gives them to the new engine before its pages, so the player is still
// greeted by name.
TEST_F(EngineRecoveryTest, ASessionLoginOutlivesAnEngineThatDied) {
    CPageView* view = MakeView(0);
    ASSERT_TRUE(LogIn(view, "Ada", false));
    // The engine tells the program of a new cookie a moment after it is set.
    wintest::PumpFor(1000);
    const unsigned long dead = wintest::RecordedPageEngines()[0]->EngineProcessId();

    ASSERT_TRUE(wintest::SignalProcess(dead, "KILL"));
    ASSERT_TRUE(wintest::PumpUntil(
        [&] {
            const unsigned long pid = wintest::RecordedPageEngines()[0]->EngineProcessId();
            return pid != 0 && pid != dead;
        },
        kPageTimeoutMs));
    ASSERT_TRUE(Load(view, site.PortalUrl("/game?server_id=12")));
    EXPECT_EQ(site.CountRequests(GamePlayerLine(12) + " player=Ada"), 1)
        << testing::PrintToString(site.Requests());
}

// An engine that stops answering (stopped here, as a stuck one would be) is
// replaced: the views show the skin, then their pages again from a new
// engine, and the program's thread answers throughout. The old engine ends
// by itself once it runs again.
TEST_F(EngineRecoveryTest, AnEngineThatStopsAnsweringIsReplacedAndTheViewsGetTheirPagesBack) {
    CPageView* view = MakeView(0);
    ASSERT_TRUE(Load(view, server.Url("/green")));
    ASSERT_TRUE(PumpUntilColor(view, kGreen));
    const unsigned long stuck = wintest::RecordedPageEngines()[0]->EngineProcessId();

    ASSERT_TRUE(wintest::SignalProcess(stuck, "STOP"));
    // PumpUntil itself shows the thread answering: it pumps all along.
    EXPECT_TRUE(wintest::PumpUntil(
        [&] {
            const unsigned long pid = wintest::RecordedPageEngines()[0]->EngineProcessId();
            return pid != 0 && pid != stuck;
        },
        static_cast<int>(EngineConnection::kAnswerLimitMs) + kPageTimeoutMs));
    EXPECT_TRUE(PumpUntilColor(view, kGreen)) << std::hex << PixelOf(view);
    EXPECT_GE(server.CountRequests("/green"), 2);
    EXPECT_TRUE(wintest::IsProcessAlive(wintest::RecordedPageEngines()[0]->EngineProcessId()));

    ASSERT_TRUE(wintest::SignalProcess(stuck, "CONT"));
    EXPECT_TRUE(wintest::PumpUntil([&] { return !wintest::IsProcessAlive(stuck); }, 10000));
}

// The engine's end of the channel is torn down while its process stays
// (stopped here, so that it cannot end by itself): the program hears of the
// loss at once, not only when a ping goes unanswered, and replaces the
// engine; the new one ends the old, which holds the profile but answers
// nobody, before it draws.
TEST_F(EngineRecoveryTest, AnEngineWhoseChannelIsClosedIsReplacedAtOnce) {
    CPageView* view = MakeView(0);
    ASSERT_TRUE(Load(view, server.Url("/green")));
    ASSERT_TRUE(PumpUntilColor(view, kGreen));
    const unsigned long cut = wintest::RecordedPageEngines()[0]->EngineProcessId();

    ASSERT_TRUE(wintest::SignalProcess(cut, "STOP"));
    // The machine's own socket table gives the engine's connection, which
    // the machine then destroys.
    const std::string pid = std::to_string(cut);
    std::string output;
    ASSERT_TRUE(wintest::RunShell(
        // No double quotes: the command goes through a command line.
        "port=$(ss -tnpH state established | awk '/pid=" + pid +
            ",/ {n=split($3,a,/:/); print a[n]; exit}'); "
            "test ${#port} -gt 0 && ss -K state established src 127.0.0.1 sport = :$port "
            ">/dev/null 2>&1; echo $port",
        output));
    ASSERT_FALSE(output.empty() || output == "\n") << "no connection of the engine found";
    // Let go of before a ping could have told; the new engine draws once
    // the stopped one, which still holds the profile, has been ended.
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return wintest::RecordedPageEngines()[0]->EngineProcessId() != cut; },
        static_cast<int>(EngineConnection::kAnswerLimitMs) - 2000));
    EXPECT_TRUE(wintest::PumpUntil(
        [&] {
            const unsigned long now = wintest::RecordedPageEngines()[0]->EngineProcessId();
            return now != 0 && now != cut;
        },
        kPageTimeoutMs));
    EXPECT_TRUE(PumpUntilColor(view, kGreen)) << std::hex << PixelOf(view);

    ASSERT_TRUE(wintest::SignalProcess(cut, "CONT"));
    EXPECT_TRUE(wintest::PumpUntil([&] { return !wintest::IsProcessAlive(cut); }, 10000));
}

} // namespace
