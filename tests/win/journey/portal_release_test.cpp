// The portal put away behind a game, with the real launcher in this
// process, the real page engine and the demo operator site on the
// program's portal address, every pick made with the real X pointer: while
// the game is played the portal's renderer is gone, without a word of it
// reaching the portal view, and the way back brings the server list again,
// drawn anew and taking the player's next pick.
#include "browser/my_html_view.h"
#include "browser/my_html_view2.h"
#include "controls/window_messages.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "game/game_view_dlg.h"
#include "launcher/launcher_dlg.h"
#include "res/resource.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/support/portal_rows.h"

#include <exdispid.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A fresh prefix makes the first paint of the first page slow.
constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;
// How long a renderer let go of may take to end, and how long after it the
// portal view is watched for anything it might still hear.
constexpr int kRendererEndMs = 10000;
constexpr int kQuietMs = 1500;
// How long a killed engine's views take to be drawn by the next one.
constexpr int kReplacedMs = 30000;

// A column of the portal view through the rows' plain part, to click them
// at.
constexpr int kRowColumn = 300;
// The server list, top to bottom, as the demo site lists it.
constexpr std::size_t kServerCount = 7;
constexpr int kInPlaceRow = 0;     // S28, an ordinary link
constexpr int kTargetBlankRow = 4; // S7, a link to a new window

// The portal view, writing down every event of its browser that reaches it.
class CRecordingPortalView : public CMyHtmlView {
public:
    void OnNavigateComplete2(LPCSTR strURL) override {
        events.push_back("navigated " + Text(strURL));
        CMyHtmlView::OnNavigateComplete2(strURL);
    }
    void OnDocumentComplete(LPCSTR strURL) override {
        events.push_back("completed " + Text(strURL));
        CMyHtmlView::OnDocumentComplete(strURL);
    }
    void OnStatusTextChange(LPCSTR strText) override {
        events.push_back("status " + Text(strText));
        CMyHtmlView::OnStatusTextChange(strText);
    }
    void OnFullScreen(BOOL bFullScreen) override {
        events.push_back(bFullScreen ? "full screen" : "screen given back");
    }
    void OnRecordedError(IDispatch* pDisp, LPCSTR strURL, LPCSTR strFrame, long nStatusCode,
                         BOOL* Cancel) {
        events.push_back("error " + Text(strURL));
        OnNavigateError(pDisp, strURL, strFrame, nStatusCode, Cancel);
    }
    void OnRecordedNewWindow(IDispatch** ppDisp, BOOL* Cancel, unsigned long dwFlags,
                             LPCSTR strContext, LPCSTR strURL) {
        events.push_back("new window " + Text(strURL));
        OnNewWindow3(ppDisp, Cancel, dwFlags, strContext, strURL);
    }
    bool Heard(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> events;
    DECLARE_EVENTSINK_MAP()

private:
    static std::string Text(LPCSTR text) { return text ? text : ""; }
};

BEGIN_EVENTSINK_MAP(CRecordingPortalView, CMyHtmlView)
ON_EVENT(CRecordingPortalView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnRecordedNewWindow,
         IDispatch**, BOOL*, unsigned long, LPCSTR, LPCSTR)
ON_EVENT(CRecordingPortalView, AFX_IDW_PANE_FIRST, DISPID_NAVIGATEERROR, OnRecordedError,
         IDispatch*, LPCSTR, LPCSTR, long, BOOL*)
END_EVENTSINK_MAP()

// The launcher, its portal view recording.
class CLauncherProbe : public CLauncherDlg {
public:
    CLauncherProbe() {
        delete m_pPortalView;
        m_pPortalView = portal = new CRecordingPortalView;
    }
    using CLauncherDlg::m_pGameDlg;
    CRecordingPortalView* portal;
};

EngineBrowser* EngineOf(CHtmlView* view) {
    return view && view->GetBrowser() ? static_cast<EngineBrowser*>(view->GetBrowser()) : nullptr;
}

// The engine's renderers: WebKit's web processes below it.
std::set<unsigned long> Renderers(unsigned long engine) {
    std::set<unsigned long> renderers;
    for (const unsigned long pid : wintest::ProcessTree(engine)) {
        // Command names are cut to 15 characters.
        if (std::string_view(wintest::ProcessName(pid)).starts_with("WebKitWebProc"))
            renderers.insert(pid);
    }
    return renderers;
}

class PortalReleaseTest : public testing::Test {
protected:
    void SetUp() override {
        // Another run of the program's own site may hold the portal port
        // for a while.
        ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
        site = std::make_unique<wintest::DemoSite>(wintest::ProgramPortalPort());
        ASSERT_TRUE(site->IsReady());
        ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
    }
    void TearDown() override { SetCursorPos(0, 0); }

    // Runs the launcher; `whileUp` runs inside its modal loop once it is
    // up. The launcher is then taken back from any game and closed.
    static void RunLauncher(const std::function<void(CLauncherProbe&)>& whileUp) {
        CLauncherProbe dlg;
        wintest::RunInLoop([&] {
            whileUp(dlg);
            if (dlg.m_pGameDlg->GetSafeHwnd())
                dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE)));
        });
        dlg.DoModal();
    }

    // The vertical centres of the server rows that show in the portal view,
    // found by their gold buttons.
    static std::vector<int> ServerRows(CMyHtmlView* portal) {
        CRect client;
        portal->GetClientRect(&client);
        return wintest::GoldRows(client.Height(), [&](int y) {
            return wintest::ClientPixel(portal->m_hWnd, wintest::kEnterColumn, y);
        });
    }

    // Waits until the launcher shows the server list, drawn in more pages
    // than `pagesBefore`.
    static bool WaitForTheList(CLauncherProbe& dlg, unsigned long pagesBefore) {
        return wintest::PumpUntil(
            [&] {
                return dlg.IsWindowVisible() && dlg.portal->IsWindowVisible() &&
                       EngineOf(dlg.portal)->PagesPainted() > pagesBefore &&
                       ServerRows(dlg.portal).size() == kServerCount;
            },
            kPageTimeoutMs);
    }

    // Clicks a server of the list and waits until the game window it opens
    // has drawn the game's page.
    static HWND PickServer(CLauncherProbe& dlg, int row) {
        const std::vector<int> rows = ServerRows(dlg.portal);
        EXPECT_EQ(rows.size(), kServerCount);
        if (rows.size() != kServerCount)
            return nullptr;
        POINT at = {kRowColumn, rows[row]};
        dlg.portal->ClientToScreen(&at);
        EXPECT_TRUE(wintest::PointerClick(at));
        const bool drawn = wintest::PumpUntil(
            [&] {
                return dlg.m_pGameDlg->GetSafeHwnd() &&
                       EngineOf(dlg.m_pGameDlg->m_pGameView)->HasPainted();
            },
            kPageTimeoutMs);
        EXPECT_TRUE(drawn) << "the game page was never drawn";
        return drawn ? dlg.m_pGameDlg->GetSafeHwnd() : nullptr;
    }

    // While the game is played: the renderers of `before` are gone, the
    // game's alone draws, and nothing reached the portal view since `pick`,
    // the event that handed the server over, but the end of the navigation
    // the hand-off stopped, which completes the page `shown` once more.
    static void ExpectThePortalLetGo(CLauncherProbe& dlg, const std::set<unsigned long>& before,
                                     const std::string& pick, const std::string& shown) {
        const auto& events = dlg.portal->events;
        const auto picked = std::find(events.rbegin(), events.rend(), pick);
        ASSERT_NE(picked, events.rend()) << testing::PrintToString(events);
        const unsigned long engine = EngineOf(dlg.portal)->EngineProcessId();
        EXPECT_TRUE(wintest::PumpUntil(
            [&] { return std::none_of(before.begin(), before.end(), wintest::IsProcessAlive); },
            kRendererEndMs))
            << "renderers before the game " << testing::PrintToString(before) << ", now "
            << testing::PrintToString(Renderers(engine));
        wintest::PumpFor(kQuietMs);
        EXPECT_EQ(Renderers(engine).size(), 1u);
        auto since = std::find(events.rbegin(), events.rend(), pick).base();
        if (since != events.end() && *since == "completed " + shown)
            ++since;
        EXPECT_EQ(std::vector<std::string>(since, events.end()), std::vector<std::string>{})
            << testing::PrintToString(events);
        EXPECT_FALSE(dlg.IsWindowVisible());
        EXPECT_TRUE(IsWindowVisible(dlg.m_pGameDlg->GetSafeHwnd()));
    }

    std::unique_ptr<wintest::DemoSite> site;
    wintest::ScopedBrowserFactory engine{&wintest::MakePageEngineControl};
};

TEST_F(PortalReleaseTest, BehindTheGameThePortalsRendererGoesUnheardAndTheListComesBack) {
    RunLauncher([&](CLauncherProbe& dlg) {
        ASSERT_TRUE(WaitForTheList(dlg, 0)) << ServerRows(dlg.portal).size() << " rows show";
        const std::string portalUrl = site->PortalUrl("/orvikwd?site_id=1&page_id=1&subpage_id=1");
        const unsigned long engine = EngineOf(dlg.portal)->EngineProcessId();

        // A server by an ordinary link: the portal's own renderer goes.
        const std::set<unsigned long> portalRenderers = Renderers(engine);
        ASSERT_EQ(portalRenderers.size(), 1u);
        ASSERT_NE(PickServer(dlg, kInPlaceRow), nullptr);
        ExpectThePortalLetGo(dlg, portalRenderers,
                             "navigated " + site->PortalUrl("/game?server_id=28"), portalUrl);
        ASSERT_FALSE(HasFatalFailure());

        // The way back: the list, loaded and drawn anew, as ever.
        const std::size_t heard = dlg.portal->events.size();
        const unsigned long pages = EngineOf(dlg.portal)->PagesPainted();
        dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
        ASSERT_TRUE(WaitForTheList(dlg, pages)) << ServerRows(dlg.portal).size() << " rows show";
        const std::vector<std::string> back(dlg.portal->events.begin() + heard,
                                            dlg.portal->events.end());
        EXPECT_NE(std::find(back.begin(), back.end(), "completed " + portalUrl), back.end())
            << testing::PrintToString(back);

        // It takes the next pick, a server in a new window: the renderer
        // that drew the list goes in its turn.
        const std::set<unsigned long> listRenderers = Renderers(engine);
        ASSERT_NE(PickServer(dlg, kTargetBlankRow), nullptr);
        const std::string second = site->PortalUrl("/game?server_id=7");
        EXPECT_EQ(dlg.m_pGameDlg->m_strGameUrl.str(), second);
        ExpectThePortalLetGo(dlg, listRenderers, "new window " + second, portalUrl);
    });
}

// The engine dies while a game is played: the next one draws the game
// again, and the portal, put away behind it, stays let go of there too,
// whatever order the views come back in. One renderer runs.
TEST_F(PortalReleaseTest, AnEngineReplacedWhileAGameIsPlayedRunsTheGamesRendererAlone) {
    RunLauncher([&](CLauncherProbe& dlg) {
        ASSERT_TRUE(WaitForTheList(dlg, 0)) << ServerRows(dlg.portal).size() << " rows show";
        ASSERT_NE(PickServer(dlg, kInPlaceRow), nullptr);
        EngineBrowser* game = EngineOf(dlg.m_pGameDlg->m_pGameView);
        const unsigned long killed = game->EngineProcessId();
        const unsigned long pages = game->PagesPainted();
        ASSERT_TRUE(wintest::SignalProcess(killed, "KILL"));
        ASSERT_TRUE(wintest::PumpUntil(
            [&] {
                return game->HasPainted() && game->PagesPainted() > pages &&
                       game->EngineProcessId() != killed;
            },
            kReplacedMs))
            << "the game was not drawn again";
        const unsigned long engine = game->EngineProcessId();
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return Renderers(engine).size() == 1; }, kRendererEndMs))
            << testing::PrintToString(Renderers(engine));
        wintest::PumpFor(kQuietMs);
        EXPECT_EQ(Renderers(engine).size(), 1u);
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
}

} // namespace
