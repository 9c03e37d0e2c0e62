// What the player hears, recorded from the run's private sound server, with
// the real launcher, the real page engine and the demo site's pages that
// play a steady tone; every pick, exit and trip to the tray made with the
// real X pointer. A game's sound comes from the game window, made with Web
// Audio or an <audio> element, once, and goes on in the tray; the portal
// put away behind the game is not heard; the game's exit silences it; the
// music and videos of every format games ship play to their ends.
#include "browser/my_html_view.h"
#include "browser/my_html_view2.h"
#include "controls/window_messages.h"
#include "framework/command_ids.h"
#include "game/game_view_dlg.h"
#include "launcher/launcher_dlg.h"
#include "res/resource.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/sound_recording.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using wintest::SoundRecording;

constexpr int kPageTimeoutMs = 20000;
constexpr COLORREF kBlue = RGB(0x20, 0x20, 0xC0);
// The server blocks of the sound list in the portal view: the game that
// plays a tone, and the silent one.
constexpr POINT kPlayingServer = {200, 50};
constexpr POINT kSilentServer = {200, 154};
// The silent one again, by a link to a new window.
constexpr POINT kSilentServerInANewWindow = {200, 258};

// The tone plays at a quarter of full scale, a level of about 0.18 in
// every window; nothing playing is a level of 0.
constexpr double kHeardLevel = 0.05;
constexpr double kSilentLevel = 0.002;

// How long the test listens to make up its mind.
constexpr int kListenMs = 1500;
// An exit is silent from this long after it.
constexpr int kExitSilenceMs = 500;

// Whether every window of `levels` is at least, or below, `bound`.
testing::AssertionResult AllWindows(const std::vector<double>& levels, bool atLeast, double bound) {
    const bool all = !levels.empty() && std::all_of(levels.begin(), levels.end(), [&](double l) {
        return atLeast ? l >= bound : l < bound;
    });
    return (all ? testing::AssertionSuccess() : testing::AssertionFailure())
           << "levels " << testing::PrintToString(levels);
}

testing::AssertionResult Heard(const std::vector<double>& levels) {
    return AllWindows(levels, true, kHeardLevel);
}

testing::AssertionResult Silent(const std::vector<double>& levels) {
    return AllWindows(levels, false, kSilentLevel);
}

// The launcher with what the sound is about within reach.
class CLauncherProbe : public CLauncherDlg {
public:
    using CLauncherDlg::m_pGameDlg;
    using CLauncherDlg::m_pPortalView;
};

void PlayOrPause(CHtmlView* view, MEDIAPLAYBACK_STATE state) {
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_I4;
    in.lVal = state;
    view->ExecWB(OLECMDID_MEDIA_PLAYBACK, OLECMDEXECOPT_DONTPROMPTUSER, &in, nullptr);
}

POINT CentreOf(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Clicks "yes" with the real pointer in the box that `owner` asks its
// question in, from a thread of its own: the owner's thread waits in the
// box meanwhile.
class YesClicker {
public:
    explicit YesClicker(HWND owner) : m_thread([this, owner] { Run(owner); }) {}
    ~YesClicker() { m_thread.join(); }
    YesClicker(const YesClicker&) = delete;
    YesClicker& operator=(const YesClicker&) = delete;

    bool Clicked() const { return m_clicked; }

private:
    void Run(HWND owner) {
        for (int waited = 0; waited < kPageTimeoutMs; waited += 50) {
            const HWND yes = YesOf(owner);
            if (yes && IsWindowVisible(yes)) {
                const POINT at = CentreOf(yes);
                m_clicked = wintest::RunXdotool("mousemove " + std::to_string(at.x) + " " +
                                                std::to_string(at.y) +
                                                " sleep 0.2 mousedown 1 sleep 0.15 mouseup 1");
                return;
            }
            Sleep(50);
        }
    }
    static HWND YesOf(HWND owner) {
        struct Search {
            HWND owner;
            HWND yes;
        } search = {owner, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                if (GetWindow(hwnd, GW_OWNER) == s->owner && IsWindowVisible(hwnd))
                    s->yes = GetDlgItem(hwnd, IDYES);
                return s->yes == nullptr;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.yes;
    }

    std::atomic<bool> m_clicked{false};
    std::thread m_thread;
};

class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.IsReady());
        ASSERT_TRUE(recording.IsRecording()) << "no sound server to record";
    }
    void TearDown() override { SetCursorPos(0, 0); }

    // Runs the launcher with its portal on `page` and, once the portal shows
    // it, `whileUp` inside the launcher's loop; then takes the launcher back
    // from any game and closes it, unless the test ended it.
    void RunLauncher(const std::string& page, const std::function<void(CLauncherProbe&)>& whileUp) {
        CLauncherProbe dlg;
        wintest::RunInLoop([&] {
            CMyHtmlView* portal = dlg.m_pPortalView;
            portal->Navigate2(site.PortalUrl(page).c_str());
            const auto listShows = [&] {
                return IsWindowVisible(portal->m_hWnd) &&
                       wintest::Near(
                           wintest::ClientPixel(portal->m_hWnd, kPlayingServer.x, kPlayingServer.y),
                           kBlue);
            };
            if (wintest::PumpUntil(listShows, kPageTimeoutMs))
                whileUp(dlg);
            else
                ADD_FAILURE() << "the portal did not show " << page;
            if (!dlg.m_pPortalView)
                return; // the session's end ended it
            if (dlg.m_pGameDlg->GetSafeHwnd())
                dlg.SendMessage(WM_RETURN_TO_LAUNCHER, 0, 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dlg.m_hWnd, IDC_LAUNCHER_CLOSE)));
        });
        dlg.DoModal();
    }

    // Clicks a server block of the portal's list; the game window it opens.
    static HWND PickServer(CLauncherProbe& dlg, POINT block) {
        dlg.m_pPortalView->ClientToScreen(&block);
        EXPECT_TRUE(wintest::PointerClick(block));
        EXPECT_TRUE(wintest::PumpUntil([&] { return dlg.m_pGameDlg->GetSafeHwnd() != nullptr; },
                                       kPageTimeoutMs));
        return dlg.m_pGameDlg->GetSafeHwnd();
    }

    // Waits until the tone is heard, once a page has it to play.
    bool WaitForTheTone() {
        return wintest::PumpUntil([&] { return static_cast<bool>(Heard(LastLevels(300))); },
                                  kPageTimeoutMs);
    }
    std::vector<double> LastLevels(int ms) const {
        const std::size_t now = recording.Mark();
        const std::size_t span = SoundRecording::Samples(ms);
        return now < span ? std::vector<double>{} : recording.Levels(now - span, now);
    }
    // What is heard, once whatever was just done has had its moment.
    std::vector<double> ListenAfterAMoment() {
        wintest::PumpFor(500);
        return recording.Listen(kListenMs);
    }

    wintest::DemoSite site;
    wintest::ScopedBrowserFactory engine{&wintest::MakePageEngineControl};
    SoundRecording recording;
};

// --- The game's own sound ---------------------------------------------------------

struct Player {
    const char* name;
    const char* play; // the sound pages' way of playing
};

void PrintTo(const Player& player, std::ostream* os) {
    *os << player.name;
}

const Player kPlayers[] = {{"WebAudio", "webaudio"}, {"AudioElement", "audio"}};

std::string PlayerName(const testing::TestParamInfo<Player>& info) {
    return info.param.name;
}

class GameSoundTest : public SoundTest, public testing::WithParamInterface<Player> {};

TEST_P(GameSoundTest, IsHeardFromTheGameWindow) {
    RunLauncher(std::string("/sound/list?game=") + GetParam().play, [&](CLauncherProbe& dlg) {
        // Silence while the list shows: nothing else plays.
        EXPECT_TRUE(Silent(recording.Listen(500)));
        ASSERT_NE(PickServer(dlg, kPlayingServer), nullptr);
        ASSERT_TRUE(WaitForTheTone()) << "the game's tone was never heard";
        EXPECT_TRUE(Heard(recording.Listen(kListenMs)));
    });
}

INSTANTIATE_TEST_SUITE_P(Players, GameSoundTest, testing::ValuesIn(kPlayers), PlayerName);

// The portal met the game's page first and stopped it before it ran: with
// the portal let heard again and the game window paused, nothing plays it.
TEST_F(SoundTest, APickedGameIsHeardFromTheGameWindowOnly) {
    RunLauncher("/sound/list", [&](CLauncherProbe& dlg) {
        ASSERT_NE(PickServer(dlg, kPlayingServer), nullptr);
        ASSERT_TRUE(WaitForTheTone());
        PlayOrPause(dlg.m_pPortalView, MEDIAPLAYBACK_RESUME);
        PlayOrPause(dlg.m_pGameDlg->m_pGameView, MEDIAPLAYBACK_PAUSE);
        EXPECT_TRUE(Silent(ListenAfterAMoment()));
        // And heard again once resumed: the pause was the game's silence.
        PlayOrPause(dlg.m_pGameDlg->m_pGameView, MEDIAPLAYBACK_RESUME);
        EXPECT_TRUE(WaitForTheTone());
        EXPECT_EQ(site.CountRequests("portal GET /sound/playing?page=game&server_id=9"), 1)
            << testing::PrintToString(site.Requests());
    });
}

TEST_F(SoundTest, AGameInTheTrayIsStillHeard) {
    RunLauncher("/sound/list", [&](CLauncherProbe& dlg) {
        const HWND game = PickServer(dlg, kPlayingServer);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(WaitForTheTone());
        EXPECT_TRUE(wintest::PointerClick(CentreOf(GetDlgItem(game, IDC_BTN_TOTRAY))));
        // Hidden, or only minimised where the shell has no tray.
        ASSERT_TRUE(wintest::PumpUntil([&] { return !IsWindowVisible(game) || IsIconic(game); }));
        EXPECT_TRUE(Heard(ListenAfterAMoment()));
    });
}

// --- Every kind of music and video a game ships ----------------------------------

struct Medium {
    const char* name;
    int hz;          // its tone
    POINT frame;     // where its frames are drawn in the game view, for a video
    COLORREF colour; // the colour of its frames
};

// The demo site's files (media_files.py), as its media page lays them out.
const Medium kMedia[] = {
    {"tone.m4a", 500, {}, 0},
    {"tone.mp3", 700, {}, 0},
    {"tone.ogg", 900, {}, 0},
    {"clip.mp4", 1100, {80, 180}, RGB(0xC0, 0x20, 0x80)},
    {"clip.webm", 1300, {280, 180}, RGB(0xE0, 0xC0, 0x20)},
};

constexpr char kMediaReport[] = "portal GET /sound/media-report?";

// A tone of a file is heard when some stretch of the run carries it.
testing::AssertionResult ToneHeard(const std::vector<double>& levels) {
    const bool heard = !levels.empty() && *std::max_element(levels.begin(), levels.end()) >= 0.1;
    return (heard ? testing::AssertionSuccess() : testing::AssertionFailure())
           << "tone levels " << testing::PrintToString(levels);
}

// The page asks what it can play, decodes the m4a with Web Audio, then plays
// each file to its end: AAC and H.264 as well as the free formats.
TEST_F(SoundTest, EveryKindOfMusicAndVideoPlaysToItsEndInTheGameWindow) {
    RunLauncher("/sound/list?game=media", [&](CLauncherProbe& dlg) {
        const std::size_t start = recording.Mark();
        ASSERT_NE(PickServer(dlg, kPlayingServer), nullptr);
        const std::string done = std::string(kMediaReport) + "done=1";
        ASSERT_TRUE(wintest::PumpUntil([&] { return site.CountRequests(done) == 1; }, 60000))
            << testing::PrintToString(site.Requests());
        const std::size_t end = recording.Mark();
        for (const char* kind : {"m4a", "mp4", "h264high"})
            EXPECT_EQ(site.CountRequests(kMediaReport + std::string("type=") + kind +
                                         "&can=probably&mse=true"),
                      1)
                << kind << ": " << testing::PrintToString(site.Requests());
        const std::string decoded = std::string(kMediaReport) + "decoded=tone.m4a&ms=";
        const std::vector<std::string> requests = site.Requests();
        const auto found =
            std::find_if(requests.begin(), requests.end(),
                         [&](const std::string& r) { return r.rfind(decoded, 0) == 0; });
        ASSERT_NE(found, requests.end());
        int ms = 0, peak = 0;
        EXPECT_EQ(std::sscanf(found->c_str() + decoded.size(), "%d&peak=%d", &ms, &peak), 2);
        EXPECT_NEAR(ms, 1500, 100) << *found;
        EXPECT_GE(peak, 20) << *found;
        const HWND view = dlg.m_pGameDlg->m_pGameView->m_hWnd;
        for (const Medium& medium : kMedia) {
            SCOPED_TRACE(medium.name);
            EXPECT_EQ(site.CountRequests(kMediaReport + std::string("ended=") + medium.name), 1);
            EXPECT_TRUE(ToneHeard(recording.ToneLevels(start, end, medium.hz)));
            // An ended video keeps its last frame.
            if (medium.colour) {
                EXPECT_TRUE(wintest::Near(
                    wintest::ClientPixel(view, medium.frame.x, medium.frame.y), medium.colour));
            }
        }
    });
}

// --- The portal's sound behind the game ------------------------------------------

class PortalSoundTest : public SoundTest, public testing::WithParamInterface<Player> {};

TEST_P(PortalSoundTest, IsNotHeardBehindTheGameWindow) {
    RunLauncher(std::string("/sound/list?hz=660&play=") + GetParam().play,
                [&](CLauncherProbe& dlg) {
                    // Heard while the launcher shows it, as any page.
                    ASSERT_TRUE(WaitForTheTone()) << "the portal's tone was never heard";
                    ASSERT_NE(PickServer(dlg, kSilentServer), nullptr);
                    EXPECT_FALSE(IsWindowVisible(dlg.m_hWnd));
                    EXPECT_TRUE(Silent(ListenAfterAMoment()));
                });
}

INSTANTIATE_TEST_SUITE_P(Players, PortalSoundTest, testing::ValuesIn(kPlayers), PlayerName);

// The engine that drew dies during the game: the new one draws the game
// again, and not the portal put away behind it, which plays nothing there.
TEST_F(SoundTest, ThePortalBehindTheGameStaysSilentInANewEngine) {
    const std::string page = "/sound/list?hz=660&play=webaudio";
    const std::string game = "portal GET /sound/game?server_id=10";
    RunLauncher(page, [&](CLauncherProbe& dlg) {
        ASSERT_TRUE(WaitForTheTone());
        // A pick by a new window leaves the portal on its list.
        ASSERT_NE(PickServer(dlg, kSilentServerInANewWindow), nullptr);
        EXPECT_TRUE(Silent(ListenAfterAMoment()));
        ASSERT_TRUE(wintest::PumpUntil([&] { return site.CountRequests(game) == 1; }));
        const std::set<unsigned long> engines = wintest::EnginesOfThisPrefix();
        ASSERT_EQ(engines.size(), 1u);
        ASSERT_TRUE(wintest::SignalProcess(*engines.begin(), "KILL"));
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return site.CountRequests(game) == 2; }, kPageTimeoutMs))
            << testing::PrintToString(site.Requests());
        EXPECT_TRUE(Silent(ListenAfterAMoment()));
        EXPECT_EQ(site.CountRequests("portal GET " + page), 1)
            << testing::PrintToString(site.Requests());
    });
}

// --- The game's exit -------------------------------------------------------------

struct Exit {
    const char* name;
    // Ends the game playing in `game`; false when it could not.
    bool (*end)(CLauncherProbe& dlg, HWND game);
};

// The exit button, and "yes" to its question.
bool LeaveByTheExitButton(CLauncherProbe&, HWND game) {
    YesClicker yes(game);
    return wintest::PointerClick(CentreOf(GetDlgItem(game, IDC_BTN_EXIT))) &&
           wintest::PumpUntil([&] { return !IsWindow(game); }, kPageTimeoutMs) && yes.Clicked();
}

// The desktop session ends during the game: the program ends, unasked.
bool EndTheSession(CLauncherProbe& dlg, HWND game) {
    dlg.SendMessage(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return !IsWindow(game);
}

void PrintTo(const Exit& exit, std::ostream* os) {
    *os << exit.name;
}

const Exit kExits[] = {{"BackToTheLauncher", &LeaveByTheExitButton},
                       {"TheProgramsEnd", &EndTheSession}};

class ExitSoundTest : public SoundTest, public testing::WithParamInterface<Exit> {};

TEST_P(ExitSoundTest, SilencesTheGameWithinHalfASecond) {
    RunLauncher("/sound/list", [&](CLauncherProbe& dlg) {
        const HWND game = PickServer(dlg, kPlayingServer);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(WaitForTheTone());
        ASSERT_TRUE(GetParam().end(dlg, game));
        // Listened to before the launcher closes, which would end the
        // engine and every sound with it.
        const std::size_t ended = recording.Mark();
        const std::size_t from = ended + SoundRecording::Samples(kExitSilenceMs);
        const std::size_t to = from + SoundRecording::Samples(kListenMs);
        ASSERT_TRUE(recording.WaitUntil(to));
        EXPECT_TRUE(Silent(recording.Levels(from, to)))
            << "from the exit on: " << testing::PrintToString(recording.Levels(ended, to));
    });
}

INSTANTIATE_TEST_SUITE_P(Exits, ExitSoundTest, testing::ValuesIn(kExits),
                         [](const testing::TestParamInfo<Exit>& info) { return info.param.name; });

} // namespace
