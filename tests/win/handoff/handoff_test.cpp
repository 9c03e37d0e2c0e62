// The hand-off between the launcher and the game window, with the real
// launcher run modally and a double of the browser control behind its
// portal view: which browser events pick a server, what the game window
// gets, the way back to the portal, and who deletes what.
#include "controls/window_messages.h"
#include "browser/my_html_view.h"
#include "framework/command_ids.h"
#include "framework/view_commands.h"
#include "game/game_view_dlg.h"
#include "launcher/launcher_dlg.h"
#include "operator_hosts.h"
#include "res/resource.h"
#include "tests/win/support/fake_browser_control.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/handoff/deletion_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using wintest::FakeBrowserControl;

const std::string kPortalUrl = "http://" TK_PORTAL_HOST "/orvikwd?site_id=1&page_id=1&subpage_id=1";

// The launcher with the members the hand-off is about within reach.
class CLauncherProbe : public CLauncherDlg {
public:
    using CLauncherDlg::m_pGameDlg;
    using CLauncherDlg::m_pPortalView;
};

// The game window the launcher opened: its one owned top-level window that
// belongs to a game window object.
CGameViewDlg* OpenGameWindowOf(CLauncherDlg& launcher) {
    struct Search {
        HWND owner;
        CGameViewDlg* found;
    } search = {launcher.m_hWnd, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
            if (GetWindow(hWnd, GW_OWNER) == s->owner && pWnd &&
                pWnd->IsKindOf(RUNTIME_CLASS(CGameViewDlg)))
                s->found = static_cast<CGameViewDlg*>(pWnd);
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool HasVisibleStyle(HWND hWnd) {
    return (GetWindowLongW(hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

class HandOffTest : public testing::Test {
protected:
    // Runs the launcher; `whileUp` runs inside its modal loop once it is up.
    // The launcher is then taken back from any game and closed with its
    // close button, which must delete what it holds.
    INT_PTR RunLauncher(const std::function<void(CLauncherProbe&)>& whileUp) {
        CLauncherProbe dlg;
        wintest::RunInLoop([&] {
            wintest::PumpFor(50);
            whileUp(dlg);
            if (dlg.m_pGameDlg && dlg.m_pGameDlg->GetSafeHwnd())
                dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
            if (dlg.m_hWnd)
                ClickClose(dlg);
        });
        return dlg.DoModal();
    }
    static void ClickClose(CLauncherDlg& dlg) {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE)));
    }
    // The player picks a server from a link that opens a new window.
    void PickByNewWindow(const std::wstring& statusText) {
        portal.StatusTextChange(statusText);
        portal.NewWindow3(0, L"", L"");
    }

    FakeBrowserControl portal;
    FakeBrowserControl game; // the controls of the game windows' views
    wintest::ScopedBrowserControl scope{portal, game};
};

// --- Which events pick a server -----------------------------------------------

struct Event {
    enum Kind { Status, NewWindow, Navigated, FrameNavigated } kind;
    std::wstring text; // the status text, or the URL of the event
};

struct PickCase {
    const char* name;
    std::vector<Event> events;
    int stops;                 // Stop calls on the portal's browser
    std::vector<bool> cancels; // what each new-window request was answered
    const char* gameUrl;       // the URL the game window opened on; null: none
    bool viewShown;            // the portal view showed itself
};

class HandOffPickTest : public HandOffTest, public testing::WithParamInterface<PickCase> {};

TEST_P(HandOffPickTest, OpensTheGameWindowOnlyForAServer) {
    const PickCase& c = GetParam();
    std::vector<bool> cancels;
    std::vector<std::string> navigations;
    std::vector<long> mediaPlayback;
    std::vector<DWORD> viewHostCommands;
    std::string gameUrl;
    bool gameOpen = false, gameVisible = false, launcherVisible = true, viewShown = false;
    bool portalStillConnected = false;
    CWnd* gameLauncher = nullptr;
    CLauncherDlg* launcher = nullptr;
    RunLauncher([&](CLauncherProbe& dlg) {
        launcher = &dlg;
        for (const Event& e : c.events) {
            switch (e.kind) {
            case Event::Status:
                portal.StatusTextChange(e.text);
                break;
            case Event::NewWindow:
                cancels.push_back(portal.NewWindow3(0, L"http://portal/", e.text).cancel);
                break;
            case Event::Navigated:
                portal.NavigateComplete2(e.text);
                break;
            case Event::FrameNavigated:
                portal.FrameNavigateComplete2(e.text);
                break;
            }
        }
        navigations = portal.navigations;
        mediaPlayback = portal.mediaPlayback;
        viewHostCommands = portal.viewHostCommands;
        if (CGameViewDlg* pGame = OpenGameWindowOf(dlg)) {
            gameOpen = true;
            gameUrl = pGame->m_strGameUrl.str();
            gameLauncher = pGame->m_pLauncher;
            gameVisible = pGame->IsWindowVisible();
        }
        launcherVisible = dlg.IsWindowVisible();
        viewShown = HasVisibleStyle(dlg.m_pPortalView->m_hWnd);
        portalStillConnected = portal.HasEventSink();
    });

    EXPECT_EQ(portal.stops, c.stops);
    EXPECT_EQ(cancels, c.cancels);
    // The portal put away behind a game is not heard, however many picks
    // came; one that stays in the launcher plays on.
    EXPECT_EQ(mediaPlayback,
              c.gameUrl ? std::vector<long>{MEDIAPLAYBACK_PAUSE} : std::vector<long>{});
    // Nor does it keep its page: it is loaded afresh on the way back.
    EXPECT_EQ(viewHostCommands,
              c.gameUrl ? std::vector<DWORD>{VIEWHOSTCMD_RELEASEPAGE} : std::vector<DWORD>{});
    // The portal view navigates nowhere by itself at a hand-off.
    EXPECT_EQ(navigations, std::vector<std::string>{kPortalUrl});
    EXPECT_EQ(viewShown, c.viewShown);
    EXPECT_TRUE(portalStillConnected);
    if (c.gameUrl) {
        ASSERT_TRUE(gameOpen);
        EXPECT_EQ(gameUrl, c.gameUrl);
        EXPECT_EQ(gameLauncher, launcher);
        EXPECT_TRUE(gameVisible);
        EXPECT_FALSE(launcherVisible);
    } else {
        EXPECT_FALSE(gameOpen);
        EXPECT_TRUE(launcherVisible);
    }
}

const Event kNewWindow{Event::NewWindow, L""};

INSTANTIATE_TEST_SUITE_P(
    Events, HandOffPickTest,
    testing::Values(
        PickCase{"NewWindowBeforeAnyStatusText", {kNewWindow}, 0, {false}, nullptr, false},
        PickCase{"NewWindowAfterServerIdStatusAndAnEmptyOne",
                 {{Event::Status, L"http://h/play?server_id=7"}, {Event::Status, L""}, kNewWindow},
                 1,
                 {true},
                 "http://h/play?server_id=7",
                 false},
        PickCase{"NewWindowAfterServerOnlyStatus",
                 {{Event::Status, L"http://h/play?server=7"}, kNewWindow},
                 1,
                 {true},
                 "http://h/play?server=7",
                 false},
        PickCase{"NewWindowAfterStatusStartingWithServerId",
                 {{Event::Status, L"server_id=7"}, kNewWindow},
                 0,
                 {false},
                 nullptr,
                 false},
        PickCase{"NewWindowAfterStatusWithCapitals",
                 {{Event::Status, L"http://h/play?Server_ID=7"}, kNewWindow},
                 0,
                 {false},
                 nullptr,
                 false},
        // The request's own URL is never looked at.
        PickCase{"NewWindowWhoseOwnUrlNamesAServer",
                 {{Event::Status, L"http://h/news"}, {Event::NewWindow, L"http://h/?server_id=1"}},
                 0,
                 {false},
                 nullptr,
                 false},
        PickCase{"NewWindowAfterTheServerLinkWasLeftForAnother",
                 {{Event::Status, L"http://h/?server_id=1"},
                  {Event::Status, L"http://h/news"},
                  kNewWindow},
                 0,
                 {false},
                 nullptr,
                 false},
        PickCase{"CompletedUrlWithServerOnly",
                 {{Event::Navigated, L"http://h/play?server=7"}},
                 0,
                 {},
                 nullptr,
                 true},
        PickCase{"CompletedUrlWithCapitals",
                 {{Event::Navigated, L"http://h/play?Server_id=7"}},
                 0,
                 {},
                 nullptr,
                 true},
        PickCase{"CompletedUrlStartingWithServerId",
                 {{Event::Navigated, L"server_id=7"}},
                 0,
                 {},
                 nullptr,
                 true},
        PickCase{"CompletedUrlWithServerId",
                 {{Event::Navigated, L"http://h/play?server_id=7"}},
                 1,
                 {},
                 "http://h/play?server_id=7",
                 false},
        PickCase{"CompletedFrameUrlWithServerId",
                 {{Event::FrameNavigated, L"http://h/frame?server_id=8"}},
                 1,
                 {},
                 "http://h/frame?server_id=8",
                 false},
        // The URL reaches the game window as the code page 936 bytes it was
        // tested in: a Chinese character before the word does not hide it.
        PickCase{"CompletedUrlWithChineseBeforeServerId",
                 {{Event::Navigated, L"http://h/\u9009server_id=9"}},
                 1,
                 {},
                 "http://h/\xD1\xA1server_id=9",
                 false},
        // Once the portal was shown, a pick leaves it as it was.
        PickCase{"CompletedServerUrlAfterThePortalShowed",
                 {{Event::Navigated, L"http://h/orvikwd"},
                  {Event::Navigated, L"http://h/play?server_id=7"}},
                 1,
                 {},
                 "http://h/play?server_id=7",
                 true},
        // A late request while the game window is open changes nothing of it.
        PickCase{"SecondPickWhileTheGameWindowIsOpen",
                 {{Event::Status, L"http://h/?server_id=1"},
                  kNewWindow,
                  {Event::Status, L"http://h/?server_id=2"},
                  kNewWindow,
                  {Event::FrameNavigated, L"http://h/?server_id=3"}},
                 3,
                 {true, true},
                 "http://h/?server_id=1",
                 false}),
    [](const testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// --- The game window and the way back -------------------------------------------

TEST_F(HandOffTest, GameWindowIsOwnedByTheHiddenLauncherAndHasItsOwnPlace) {
    HWND owner = nullptr, launcherWnd = nullptr, parent = nullptr;
    bool gameVisible = false, launcherVisible = true;
    RunLauncher([&](CLauncherProbe& dlg) {
        portal.NavigateComplete2(L"http://h/play?server_id=7");
        CGameViewDlg* pGame = OpenGameWindowOf(dlg);
        ASSERT_NE(pGame, nullptr);
        EXPECT_EQ(pGame, dlg.m_pGameDlg);
        launcherWnd = dlg.m_hWnd;
        owner = GetWindow(pGame->m_hWnd, GW_OWNER);
        parent = GetAncestor(pGame->m_hWnd, GA_PARENT);
        wintest::PumpFor(100);
        gameVisible = pGame->IsWindowVisible();
        launcherVisible = dlg.IsWindowVisible();
    });
    EXPECT_EQ(owner, launcherWnd);
    // A top-level window, so it stays up while the launcher is hidden.
    EXPECT_EQ(parent, GetDesktopWindow());
    EXPECT_TRUE(gameVisible);
    EXPECT_FALSE(launcherVisible);
}

// A pick while the portal is still being tried (the first try not yet
// answered): the portal's timer ends with it, so no later try takes the view.
class HandOffTriesTest : public HandOffTest {
protected:
    // Whether the portal view still has its timer once `pick` opened a game.
    bool TimerLeftAfter(const std::function<void()>& pick) {
        bool timerLeft = true;
        RunLauncher([&](CLauncherProbe& dlg) {
            pick();
            EXPECT_NE(OpenGameWindowOf(dlg), nullptr);
            // The view's one timer, the portal's: gone if and only if ended.
            timerLeft = KillTimer(dlg.m_pPortalView->m_hWnd, 1) != FALSE;
        });
        return timerLeft;
    }
};

TEST_F(HandOffTriesTest, APickByNavigationEndsThePortalsTries) {
    EXPECT_FALSE(TimerLeftAfter([&] { portal.NavigateComplete2(L"http://h/play?server_id=7"); }));
}

TEST_F(HandOffTriesTest, APickByNewWindowEndsThePortalsTries) {
    EXPECT_FALSE(TimerLeftAfter([&] { PickByNewWindow(L"http://h/play?server_id=7"); }));
}

// A server that does not answer is still the player's pick: the game
// window opens on it (and says so there), instead of the click being lost.
TEST_F(HandOffTest, APickWhoseServerDoesNotAnswerStillOpensTheGameWindow) {
    bool cancelled = false;
    std::string gameUrl;
    RunLauncher([&](CLauncherProbe& dlg) {
        portal.NavigateComplete2(L"http://h/orvikwd");
        cancelled = portal.NavigateError(L"http://h/play?server_id=7");
        CGameViewDlg* pGame = OpenGameWindowOf(dlg);
        ASSERT_NE(pGame, nullptr);
        gameUrl = pGame->m_strGameUrl.str();
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(gameUrl, "http://h/play?server_id=7");
}

TEST_F(HandOffTest, AFailedPortalPageIsNoPick) {
    RunLauncher([&](CLauncherProbe& dlg) {
        EXPECT_FALSE(portal.NavigateError(L"http://h/orvikwd?site_id=1"));
        EXPECT_EQ(OpenGameWindowOf(dlg), nullptr);
    });
}

TEST_F(HandOffTest, ReturnShowsThePortalAgainAndPreparesAFreshGameWindow) {
    DeletionRecorder recorder;
    RunLauncher([&](CLauncherProbe& dlg) {
        portal.NavigateComplete2(L"http://h/orvikwd");
        portal.NavigateComplete2(L"http://h/play?server_id=7");
        CGameViewDlg* pFirst = OpenGameWindowOf(dlg);
        ASSERT_NE(pFirst, nullptr);
        const HWND hFirst = pFirst->m_hWnd;

        EXPECT_EQ(dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0), 0);

        // All of it is done by the time the send returns.
        EXPECT_EQ(portal.navigations, (std::vector<std::string>{kPortalUrl, kPortalUrl}));
        EXPECT_EQ(portal.mediaPlayback,
                  (std::vector<long>{MEDIAPLAYBACK_PAUSE, MEDIAPLAYBACK_RESUME}));
        EXPECT_FALSE(IsWindow(hFirst));
        EXPECT_TRUE(recorder.WasDeleted(pFirst));
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_TRUE(dlg.m_pPortalView->IsWindowVisible());
        ASSERT_NE(dlg.m_pGameDlg, nullptr);
        EXPECT_EQ(dlg.m_pGameDlg->GetSafeHwnd(), nullptr);
        EXPECT_TRUE(dlg.m_pGameDlg->m_strGameUrl.IsEmpty());
        EXPECT_EQ(dlg.m_pGameDlg->m_pLauncher, nullptr);
        EXPECT_EQ(OpenGameWindowOf(dlg), nullptr);

        // The portal page completes again and stays in the launcher.
        portal.NavigateComplete2(L"http://h/orvikwd");
        EXPECT_TRUE(dlg.m_pPortalView->IsWindowVisible());
        EXPECT_EQ(OpenGameWindowOf(dlg), nullptr);
    });
}

TEST_F(HandOffTest, PickReturnPickAgainOpensANewGameWindowOnTheSecondUrl) {
    DeletionRecorder recorder;
    RunLauncher([&](CLauncherProbe& dlg) {
        PickByNewWindow(L"http://h/play?server_id=1");
        CGameViewDlg* pFirst = OpenGameWindowOf(dlg);
        ASSERT_NE(pFirst, nullptr);
        const HWND hFirst = pFirst->m_hWnd;
        dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);

        portal.NavigateComplete2(L"http://h/play?server_id=2");
        CGameViewDlg* pSecond = OpenGameWindowOf(dlg);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_TRUE(recorder.WasDeleted(pFirst));
        EXPECT_FALSE(IsWindow(hFirst));
        EXPECT_NE(pSecond->m_hWnd, hFirst);
        EXPECT_STREQ(pSecond->m_strGameUrl, "http://h/play?server_id=2");
        EXPECT_EQ(pSecond->m_pLauncher, &dlg);
        EXPECT_TRUE(pSecond->IsWindowVisible());
        EXPECT_FALSE(dlg.IsWindowVisible());
        EXPECT_EQ(portal.stops, 2);
        EXPECT_EQ(
            portal.mediaPlayback,
            (std::vector<long>{MEDIAPLAYBACK_PAUSE, MEDIAPLAYBACK_RESUME, MEDIAPLAYBACK_PAUSE}));
        EXPECT_EQ(portal.viewHostCommands,
                  (std::vector<DWORD>{VIEWHOSTCMD_RELEASEPAGE, VIEWHOSTCMD_RELEASEPAGE}));
    });
}

TEST_F(HandOffTest, RememberedStatusTextSurvivesTheReturn) {
    std::string remembered;
    std::string secondUrl;
    RunLauncher([&](CLauncherProbe& dlg) {
        PickByNewWindow(L"http://h/play?server=5");
        dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
        portal.StatusTextChange(L"");
        remembered = dlg.m_pPortalView->m_strLastStatusText.str();
        // With no new status text, the next request picks the same server.
        EXPECT_TRUE(portal.NewWindow3(0, L"", L"").cancel);
        CGameViewDlg* pSecond = OpenGameWindowOf(dlg);
        ASSERT_NE(pSecond, nullptr);
        secondUrl = pSecond->m_strGameUrl.str();
    });
    EXPECT_EQ(remembered, "http://h/play?server=5");
    EXPECT_EQ(secondUrl, "http://h/play?server=5");
}

TEST_F(HandOffTest, CloseButtonDeletesThePortalViewAndTheWindowlessGameWindow) {
    DeletionRecorder recorder;
    const void* pView = nullptr;
    const void* pGame = nullptr;
    const void* pFirstGame = nullptr;
    const CMyHtmlView* viewAfter = reinterpret_cast<CMyHtmlView*>(1);
    const CGameViewDlg* gameAfter = reinterpret_cast<CGameViewDlg*>(1);
    CLauncherProbe dlg;
    wintest::RunInLoop([&] {
        // One visit first: the object deleted at the end is the fresh one.
        portal.NavigateComplete2(L"http://h/play?server_id=1");
        pFirstGame = dlg.m_pGameDlg;
        dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
        pView = dlg.m_pPortalView;
        pGame = dlg.m_pGameDlg;
        ClickClose(dlg);
        viewAfter = dlg.m_pPortalView;
        gameAfter = dlg.m_pGameDlg;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(recorder.WasDeleted(pFirstGame));
    EXPECT_TRUE(recorder.WasDeleted(pView));
    EXPECT_TRUE(recorder.WasDeleted(pGame));
    // Nothing keeps pointing at what was deleted.
    EXPECT_EQ(viewAfter, nullptr);
    EXPECT_EQ(gameAfter, nullptr);
    EXPECT_EQ(portal.HostReferences(), 0u);
}

TEST_F(HandOffTest, GameWindowObjectIsReadyWithoutAWindowAfterStartUp) {
    RunLauncher([&](CLauncherProbe& dlg) {
        ASSERT_NE(dlg.m_pGameDlg, nullptr);
        EXPECT_EQ(dlg.m_pGameDlg->GetSafeHwnd(), nullptr);
        EXPECT_TRUE(dlg.m_pGameDlg->m_strGameUrl.IsEmpty());
        EXPECT_EQ(dlg.m_pGameDlg->m_pLauncher, nullptr);
        EXPECT_EQ(dlg.m_pPortalView->m_pLauncher, &dlg);
        EXPECT_TRUE(dlg.m_pPortalView->m_strLastStatusText.IsEmpty());
    });
}

// --- One key, one character -------------------------------------------------------

// Stands for the control's own window inside the portal view, where the
// focused page's keys arrive; counts the characters it receives.
class ControlWindow {
public:
    explicit ControlWindow(HWND hParent) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TkHandOffControlWindow";
        RegisterClassW(&wc);
        m_hWnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                                 hParent, nullptr, wc.hInstance, nullptr);
        s_chars.clear();
    }
    ~ControlWindow() { DestroyWindow(m_hWnd); }
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    HWND hWnd() const { return m_hWnd; }
    static const std::vector<WPARAM>& Chars() { return s_chars; }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_CHAR)
            s_chars.push_back(w);
        return DefWindowProcW(h, m, w, l);
    }
    static inline std::vector<WPARAM> s_chars;
    HWND m_hWnd = nullptr;
};

struct KeyCase {
    const char* name;
    WPARAM key;
    HRESULT controlAnswer;     // whether the control takes its keys as accelerators
    std::vector<WPARAM> chars; // the characters the page gets
};

class HandOffKeyTest : public HandOffTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(HandOffKeyTest, AKeyDownInThePortalGivesThePageOneCharacter) {
    const KeyCase& c = GetParam();
    portal.acceleratorResult = c.controlAnswer;
    std::vector<WPARAM> chars;
    std::unique_ptr<ControlWindow> control;
    CLauncherProbe dlg;
    wintest::RunInLoop([&] {
        portal.NavigateComplete2(L"http://h/orvikwd");
        control = std::make_unique<ControlWindow>(dlg.m_pPortalView->m_hWnd);
        const LPARAM scan = MapVirtualKeyW(static_cast<UINT>(c.key), MAPVK_VK_TO_VSC);
        PostMessageW(control->hWnd(), WM_KEYDOWN, c.key, 1 | (scan << 16));
        PostMessageW(control->hWnd(), WM_KEYUP, c.key, 1 | (scan << 16) | (3LL << 30));
        // The launcher's own modal loop carries the keys and the characters
        // they turn into; two hops later all of them have been delivered.
        wintest::RunInLoop([&] {
            wintest::RunInLoop([&] {
                // A character the control takes as an accelerator reaches
                // the page there instead of through the window.
                chars = ControlWindow::Chars();
                for (const MSG& m : portal.acceleratorsOffered) {
                    if (m.message == WM_CHAR && c.controlAnswer == S_OK)
                        chars.push_back(m.wParam);
                }
                ClickClose(dlg);
            });
        });
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(chars, c.chars);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HandOffKeyTest,
    testing::Values(KeyCase{"EnterNotTakenByTheControl", VK_RETURN, S_FALSE, {'\r'}},
                    KeyCase{"EscapeNotTakenByTheControl", VK_ESCAPE, S_FALSE, {0x1B}},
                    KeyCase{"EnterTakenByTheControl", VK_RETURN, S_OK, {'\r'}},
                    KeyCase{"EscapeTakenByTheControl", VK_ESCAPE, S_OK, {0x1B}},
                    KeyCase{"Letter", 'A', S_FALSE, {'a'}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

} // namespace
