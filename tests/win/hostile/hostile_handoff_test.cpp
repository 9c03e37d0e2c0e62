// The hand-off from the launcher's portal to the game window, with the real
// launcher and the real page engine, on the demo site's hostile links that
// hold "server_id" in ways the server rule must see through: after a code
// page 936 lead byte, in capitals, escaped, and behind a click that opens
// two hundred windows. What is not handed off opens in the user's browser,
// here a script that writes down what it was given.
#include "browser/my_html_view.h"
#include "controls/window_messages.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "game/game_view_dlg.h"
#include "launcher/launcher_dlg.h"
#include "res/resource.h"
#include "tests/win/hostile/answer_watch.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/recording_browser.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wintest::Near;

constexpr int kPageTimeoutMs = 20000;
constexpr COLORREF kBlue = RGB(0x20, 0x20, 0xC0);

class CLauncherProbe : public CLauncherDlg {
public:
    using CLauncherDlg::m_pGameDlg;
    using CLauncherDlg::m_pPortalView;
};

struct HandOffCase {
    const char* name;
    const char* page;
    int y;                  // of the link's block in the portal view
    const char* statusPath; // the link's address as the engine reports it; null: no link
    bool handsOff;
    // The address the user's browser gets when there is no hand-off, when
    // it is not the link's own.
    const char* browserPath = nullptr;
};

class HostileHandOffTest : public testing::TestWithParam<HandOffCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.IsReady());
        ASSERT_TRUE(wintest::UseRecordingBrowser());
    }
    void TearDown() override { SetCursorPos(0, 0); }

    // Runs the launcher with its portal on the case's page, points at the
    // link and clicks it; then takes the launcher back and closes it.
    void PickTheLink(const HandOffCase& c) {
        CLauncherProbe dlg;
        wintest::RunInLoop([&] {
            hostiletest::AnswerWatch watch(dlg.m_hWnd);
            CMyHtmlView* portal = dlg.m_pPortalView;
            portal->Navigate2(site.PortalUrl(c.page).c_str());
            const auto blockShows = [&] {
                return IsWindowVisible(portal->m_hWnd) &&
                       Near(wintest::ClientPixel(portal->m_hWnd, 200, c.y), kBlue);
            };
            if (wintest::PumpUntil(blockShows, kPageTimeoutMs)) {
                POINT point = {200, c.y};
                portal->ClientToScreen(&point);
                wintest::PointerMoveTo(point);
                if (c.statusPath) {
                    const std::string status = site.PortalUrl(c.statusPath);
                    EXPECT_TRUE(wintest::PumpUntil([&] {
                        return portal->m_strLastStatusText.str() == status;
                    })) << portal->m_strLastStatusText.str();
                }
                wintest::PointerClick(point);
                wintest::PumpUntil([&] { return dlg.m_pGameDlg->GetSafeHwnd() != nullptr; },
                                   c.handsOff ? 10000 : 2000);
                if (dlg.m_pGameDlg->GetSafeHwnd())
                    gameUrl = dlg.m_pGameDlg->m_strGameUrl.str();
                // Whatever else the click asked for has come by now.
                wintest::PumpFor(1500);
            } else {
                ADD_FAILURE() << "the portal did not show " << c.page;
            }
            // The launcher answered throughout, whatever the click started.
            EXPECT_EQ(watch.Unanswered(), 0);
            EXPECT_LT(watch.LongestMs(), hostiletest::kAnswerTimeoutMs);
            if (dlg.m_pGameDlg && dlg.m_pGameDlg->GetSafeHwnd())
                dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE)));
        });
        dlg.DoModal();
    }

    wintest::DemoSite site{0, wintest::SiteExtras::kHostilePages};
    wintest::ScopedBrowserFactory engine{&wintest::MakePageEngineControl};
    std::string gameUrl; // of the game window the pick opened, if any
};

TEST_P(HostileHandOffTest, HandsOffExactlyWhenTheRuleSaysAndOnce) {
    const HandOffCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PickTheLink(c));
    if (c.handsOff) {
        EXPECT_EQ(gameUrl, site.PortalUrl(c.statusPath));
        EXPECT_TRUE(wintest::OpenedUrls().empty()) << testing::PrintToString(wintest::OpenedUrls());
    } else {
        EXPECT_EQ(gameUrl, "");
        // Not a server: the page's window is the user's browser's, once.
        EXPECT_TRUE(wintest::PumpUntil([] { return !wintest::OpenedUrls().empty(); }, 15000));
        wintest::PumpFor(1000);
        EXPECT_EQ(wintest::OpenedUrls(), std::vector<std::string>{site.PortalUrl(
                                             c.browserPath ? c.browserPath : c.statusPath)});
    }
}

// The server-id page's blocks are 70 pixels high, one under another. The
// engine reports addresses as the web writes them: bytes past ASCII
// escaped, in the page's code page in the query and in UTF-8 in the path.
INSTANTIATE_TEST_SUITE_P(
    Links, HostileHandOffTest,
    testing::Values(HandOffCase{"Plain", "/hostile/server-ids", 35, "/play?server_id=9", true},
                    // The lead byte reaches the rule escaped, as "%81": no lead byte is
                    // left in front of the word, which therefore counts.
                    HandOffCase{"LeadByteInTheQuery", "/hostile/server-ids", 105,
                                "/play?name=%81server_id=9", true},
                    // In the path the lead byte and the "s" after it are one character
                    // of the page, sent as its UTF-8 bytes: "erver_id" is left.
                    HandOffCase{"LeadByteInThePath", "/hostile/server-ids", 175,
                                "/play/%E4%B9%BBerver_id=9", false},
                    HandOffCase{"Capitals", "/hostile/server-ids", 245, "/play?SERVER_ID=9", false},
                    // An escape is not undone: "%73erver_id" does not hold the word. The
                    // shell hands the browser the same address with the escape of a
                    // plain letter undone, as web addresses may be written either way.
                    HandOffCase{"Escaped", "/hostile/server-ids", 315, "/play?%73erver_id=9", false,
                                "/play?server_id=9"},
                    // Two hundred windows from one click: one hand-off, or one start of
                    // the user's browser.
                    HandOffCase{"AClickOpeningTwoHundredWindows", "/hostile/popups", 50,
                                "/game?server_id=9", true},
                    HandOffCase{"AClickOpeningTwoHundredLinks", "/hostile/blank-links", 50, nullptr,
                                false, "/hostile/opened?n=0"}),
    [](const testing::TestParamInfo<HandOffCase>& info) { return info.param.name; });

// The player clicking a link that opens a window of its own twice in
// quick succession: each press is the player's, yet the user's browser
// starts once; a press later than a second after starts it again.
TEST(HostileBrowserStartsTest, TheUsersBrowserStartsAtMostOnceASecond) {
    wintest::DemoSite site{0, wintest::SiteExtras::kHostilePages};
    ASSERT_TRUE(site.IsReady());
    wintest::ScopedBrowserFactory engine{&wintest::MakePageEngineControl};
    ASSERT_TRUE(wintest::UseRecordingBrowser());
    // The server-id page's link whose window is the user's browser's.
    constexpr int kLinkY = 245;
    size_t afterTwoQuickPresses = 0, afterALaterPress = 0;
    CLauncherProbe dlg;
    wintest::RunInLoop([&] {
        CMyHtmlView* portal = dlg.m_pPortalView;
        portal->Navigate2(site.PortalUrl("/hostile/server-ids").c_str());
        if (wintest::PumpUntil(
                [&] {
                    return IsWindowVisible(portal->m_hWnd) &&
                           Near(wintest::ClientPixel(portal->m_hWnd, 200, kLinkY), kBlue);
                },
                kPageTimeoutMs)) {
            POINT point = {200, kLinkY};
            portal->ClientToScreen(&point);
            const std::string at = std::to_string(point.x) + " " + std::to_string(point.y);
            EXPECT_EQ(wintest::RunNativeShell("xdotool mousemove " + at +
                                              " sleep 0.3 click 1 sleep 0.6 click 1"),
                      0);
            EXPECT_TRUE(wintest::PumpUntil([] { return !wintest::OpenedUrls().empty(); }, 15000));
            wintest::PumpFor(1500);
            afterTwoQuickPresses = wintest::OpenedUrls().size();
            wintest::PointerClick(point);
            EXPECT_TRUE(
                wintest::PumpUntil([] { return wintest::OpenedUrls().size() >= 2; }, 15000));
            wintest::PumpFor(1000);
            afterALaterPress = wintest::OpenedUrls().size();
        } else {
            ADD_FAILURE() << "the portal did not show the links";
        }
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE)));
    });
    dlg.DoModal();
    EXPECT_EQ(afterTwoQuickPresses, 1u) << testing::PrintToString(wintest::OpenedUrls());
    EXPECT_EQ(afterALaterPress, 2u) << testing::PrintToString(wintest::OpenedUrls());
    SetCursorPos(0, 0);
}

} // namespace
