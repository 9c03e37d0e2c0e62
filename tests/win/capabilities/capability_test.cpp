// What game exports ask of a browser, in the game window of the whole
// program with its real page engine: the proving grounds' capability page
// (capability_page.py), plain and cross-origin isolated, reached from the
// grounds by their links with the real X pointer. The page tells the site
// what it found; the screen's wake lock and the pointer's capture are
// played with the real pointer and keyboard and the game window's buttons.
#include "controls/window_messages.h"
#include "framework/command_ids.h"
#include "res/resource.h"
#include "tests/win/support/page_reports.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/support/portal_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using gamepage::Report;
using wintest::OnWindow;

constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;
constexpr int kReportTimeoutMs = 10000;
// The page tries every capability one after another; 64 MB through
// IndexedDB takes its time on a loaded machine.
constexpr int kCapabilitiesTimeoutMs = 90000;

// The portal view's place in the launcher, and a column through its rows'
// plain middle; the proving grounds are the first row.
using wintest::kPortalView;
constexpr int kRowColumn = 300;
constexpr size_t kRowsShown = 7;

bool Xdotool(const std::string& commands) {
    return wintest::RunNativeShell("xdotool " + commands) == 0;
}

POINT CentreOf(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// "x,y" as a report carries a point.
POINT PointOf(const std::string& text) {
    const std::size_t comma = text.find(',');
    return {std::atoi(text.substr(0, comma).c_str()),
            comma == std::string::npos ? 0 : std::atoi(text.substr(comma + 1).c_str())};
}

// The program with the proving grounds picked, and the capability pages
// reached from them.
class CapabilityGame {
public:
    explicit CapabilityGame(const wintest::DemoSite& site) : m_site(site) {}

    void Open() {
        ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
        m_program = std::make_unique<wintest::ProgramRun>();
        ASSERT_TRUE(m_program->IsStarted());
        ASSERT_TRUE(wintest::PumpUntil([&] { return (m_launcher = m_program->Launcher()); },
                                       kPageTimeoutMs));
        const int row = FirstRow();
        ASSERT_GE(row, 0) << "the portal shows no list";
        ASSERT_TRUE(wintest::PointerClick(
            OnWindow(m_launcher, {kPortalView.left + kRowColumn, kPortalView.top + row})));
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return (m_game = m_program->GameWindow()); }, kPageTimeoutMs));
        ASSERT_TRUE(wintest::PumpUntil([&] { return !LastReady().fields.empty(); }, kPageTimeoutMs))
            << testing::PrintToString(m_site.Requests());
    }

    // Follows the current page's link whose centre its ready report names
    // under `link`, and waits for the new page to run; its load.
    std::string Follow(const std::string& link) {
        const Report before = LastReady();
        const std::string target = before[link];
        EXPECT_FALSE(target.empty()) << link;
        if (target.empty())
            return "";
        EXPECT_TRUE(wintest::PointerClick(OnView(PointOf(target))));
        EXPECT_TRUE(wintest::PumpUntil([&] { return LastReady()["load"] != before["load"]; },
                                       kPageTimeoutMs))
            << link;
        return LastReady()["load"];
    }

    // The latest load's first report: the ready of the page shown.
    Report LastReady() const {
        const std::vector<Report> ready = gamepage::Matching(gamepage::ReportsOf(m_site), "ready");
        return ready.empty() ? Report{} : ready.back();
    }
    std::vector<Report> Of(const std::string& load, const std::string& what) const {
        return gamepage::Matching(gamepage::ReportsOf(m_site), what, "load", load);
    }

    HWND Game() const { return m_game; }
    HWND OwnedByGame() const { return m_program->OwnedBy(m_game); }
    HWND View() const { return GetDlgItem(m_game, AFX_IDW_PANE_FIRST); }
    SIZE ViewSize() const {
        RECT rect = {};
        GetClientRect(View(), &rect);
        return {rect.right, rect.bottom};
    }
    POINT OnView(POINT p) const {
        ClientToScreen(View(), &p);
        return p;
    }

private:
    // The centres of the server rows in the portal view, found by their
    // gold buttons.
    std::vector<int> ServerRows() const { return wintest::PortalServerRows(m_launcher); }
    // The first row, once the portal has laid the list out: the same rows
    // twice in a row.
    int FirstRow() const {
        std::vector<int> rows;
        const bool laidOut = wintest::PumpUntil(
            [&] {
                const std::vector<int> before = rows;
                rows = ServerRows();
                return rows.size() == kRowsShown && rows == before;
            },
            kPageTimeoutMs);
        return laidOut ? rows.front() : -1;
    }

    const wintest::DemoSite& m_site;
    std::unique_ptr<wintest::ProgramRun> m_program;
    HWND m_launcher = nullptr;
    HWND m_game = nullptr;
};

// One program for the whole run: a start of it takes long.
struct Shared {
    wintest::DemoSite site{wintest::ProgramPortalPort(), wintest::SiteExtras::kTestbed};
    CapabilityGame game{site};
    std::string plain;    // the load of the plain capability page
    std::string isolated; // and of the isolated one
};
std::unique_ptr<Shared> g_shared;

class SharedEnvironment : public testing::Environment {
public:
    void TearDown() override { g_shared.reset(); }
};
testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new SharedEnvironment);

class CapabilityTest : public testing::Test {
protected:
    void SetUp() override {
        if (g_shared)
            return;
        ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
        g_shared = std::make_unique<Shared>();
        ASSERT_TRUE(g_shared->site.IsReady());
        g_shared->game.Open();
        if (!HasFatalFailure())
            g_shared->plain = Game().Follow("capabilities");
        if (HasFatalFailure() || g_shared->plain.empty())
            g_shared.reset();
        ASSERT_TRUE(g_shared);
    }

    static CapabilityGame& Game() { return g_shared->game; }

    // The page's answers of `load`, by capability, once it has tried them all.
    static std::map<std::string, Report> CapabilitiesOf(const std::string& load) {
        EXPECT_TRUE(wintest::PumpUntil([&] { return !Game().Of(load, "done").empty(); },
                                       kCapabilitiesTimeoutMs));
        std::map<std::string, Report> found;
        for (const Report& r : Game().Of(load, "capability"))
            found[r["name"]] = r;
        return found;
    }
};

struct Capability {
    const char* name;
    bool plain;    // works in a page served without the isolation headers
    bool isolated; // and in a cross-origin-isolated one
};

// The game window's row of docs/capabilities.md. What a browser gives only
// to isolated pages (shared memory between threads, a fine timer) this
// engine gives no plain page; what the engine as built lacks everywhere
// (the constructor of shared memory, WebGL in a worker, WebRTC) is the
// engine's limit: a change there is news for that table.
constexpr Capability kCapabilities[] = {
    {"shared-array-buffer", false, false},
    {"atomics-between-workers", false, false},
    // As in a browser: a shared WebAssembly memory can be made, but it
    // crosses to no worker without isolation.
    {"wasm-shared-memory", true, true},
    {"wasm-atomics", true, true},
    {"wasm-simd", true, true},
    {"wasm-exceptions", true, true},
    {"wasm-tail-calls", true, true},
    {"wasm-gc", true, true},
    {"wasm-bigint", true, true},
    {"wasm-bulk-memory", true, true},
    {"webgl2-float-target", true, true},
    {"offscreen-webgl-worker", false, false},
    {"audio-worklet", true, true},
    {"gzip-encoding", true, true},
    {"decompression-stream", true, true},
    {"service-worker", true, true},
    {"indexeddb-64mb", true, true},
    {"storage-estimate", true, true},
    {"storage-persist", true, true},
    {"webrtc-data-channel", false, false},
    {"gamepads", true, true},
    // A step of 100 us or finer: only isolated pages get it.
    {"timer-step", false, true},
    {"cores", true, true},
};

TEST_F(CapabilityTest, EachCapabilityIsWhatTheTableSaysPlainAndIsolated) {
    ASSERT_EQ(Game().LastReady()["isolated"], "0");
    const std::map<std::string, Report> plain = CapabilitiesOf(g_shared->plain);
    g_shared->isolated = Game().Follow("isolated_link");
    ASSERT_EQ(Game().LastReady()["isolated"], "1") << "the page is not cross-origin isolated";
    const std::map<std::string, Report> isolated = CapabilitiesOf(g_shared->isolated);
    for (const Capability& c : kCapabilities) {
        for (const auto& [answers, expected, kind] :
             {std::tuple{&plain, c.plain, "plain"},
              std::tuple{&isolated, c.isolated, "isolated"}}) {
            const auto found = answers->find(c.name);
            ASSERT_NE(found, answers->end()) << c.name << " not tried, " << kind;
            EXPECT_EQ(found->second["ok"], expected ? "1" : "0")
                << c.name << ", " << kind << ": " << found->second["detail"];
            // What was seen, in the test's output: the table's details.
            RecordProperty(std::string(c.name) + "." + kind,
                           found->second["ok"] + " " + found->second["detail"]);
        }
    }
    ASSERT_FALSE(Game().Follow("plain").empty());
}

// --- The screen kept awake ------------------------------------------------------

// The wake-lock states the page told of in `load` since the first `from`.
std::vector<std::string> LockStates(const std::string& load, std::size_t from = 0) {
    std::vector<std::string> states;
    const std::vector<Report> reports = g_shared->game.Of(load, "wakelock");
    for (std::size_t i = from; i < reports.size(); ++i)
        states.push_back(reports[i]["state"]);
    return states;
}

bool LastStateIs(const std::string& load, const std::string& state) {
    const std::vector<std::string> states = LockStates(load);
    return !states.empty() && states.back() == state;
}

struct Away {
    const char* name;
    UINT button;                    // of the game window's band, clicked to go away
    std::function<void(HWND)> back; // what brings the window back
};

const Away kAways[] = {
    {"minimised", IDC_BTN_MINIMIZE, [](HWND game) { ShowWindow(game, SW_RESTORE); }},
    // As the shell tells the window of a press on its icon.
    {"in the tray", IDC_BTN_TOTRAY,
     [](HWND game) { PostMessageW(game, WM_TRAY_NOTIFY, IDI_APP, WM_LBUTTONDOWN); }},
};

// A browser grants a shown page the lock at once; the engine lets it go
// when the page is hidden, and the page takes it again when it shows.
TEST_F(CapabilityTest, TheScreenIsKeptAwakeWhileTheGameShowsAndNotWhileItIsAway) {
    const std::string load = Game().LastReady()["load"];
    ASSERT_TRUE(wintest::PumpUntil([&] { return !LockStates(load).empty(); }, kReportTimeoutMs));
    ASSERT_EQ(LockStates(load).front(), "held");
    for (const Away& away : kAways) {
        const std::size_t before = LockStates(load).size();
        const std::size_t shown = Game().Of(load, "visibility").size();
        ASSERT_TRUE(wintest::PointerClick(CentreOf(GetDlgItem(Game().Game(), away.button))));
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return LastStateIs(load, "released"); }, kReportTimeoutMs))
            << away.name << ": " << testing::PrintToString(LockStates(load, before));
        const std::vector<Report> visibility = Game().Of(load, "visibility");
        ASSERT_GT(visibility.size(), shown) << away.name;
        EXPECT_EQ(visibility[shown]["state"], "hidden") << away.name;

        away.back(Game().Game());
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return IsWindowVisible(Game().Game()) && !IsIconic(Game().Game()); }));
        EXPECT_TRUE(wintest::PumpUntil([&] { return LastStateIs(load, "held"); }, kReportTimeoutMs))
            << away.name << ": " << testing::PrintToString(LockStates(load, before));
    }
}

// --- The pointer captured for mouse-look -----------------------------------------

std::string At(POINT p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

class PointerLockTest : public CapabilityTest {
protected:
    void SetUp() override {
        CapabilityTest::SetUp();
        if (!HasFatalFailure())
            m_load = Game().LastReady()["load"];
    }

    std::vector<Report> Changes() const { return Game().Of(m_load, "pointerlock"); }

    // The page's field, clear of its links and its list.
    POINT Field() const {
        const SIZE view = Game().ViewSize();
        return Game().OnView({view.cx / 4, view.cy * 3 / 4});
    }

    // A click on the field, whose mousedown asks for the capture: the
    // first change the page then sees is to captured.
    void LockByAClick(const char* when) {
        const std::size_t before = Changes().size();
        ASSERT_TRUE(Xdotool("mousemove " + At(Field()) + " sleep 0.2 click 1 sleep 0.2"));
        ASSERT_TRUE(wintest::PumpUntil([&] { return Changes().size() > before; }, kReportTimeoutMs))
            << when << ": the page heard nothing of its request";
        const Report first = Changes()[before];
        ASSERT_EQ(first["locked"], "1") << when << ": " << first["error"];
    }

    // The page sees the hand's moves while captured, as movementX/Y.
    void SeesMovement(const char* when) {
        const std::size_t before = Game().Of(m_load, "moved").size();
        ASSERT_TRUE(Xdotool("mousemove_relative 30 20 sleep 0.05 mousemove_relative 30 20"
                            " sleep 0.05 mousemove_relative 30 20 sleep 0.4"));
        ASSERT_TRUE(wintest::PumpUntil([&] { return Game().Of(m_load, "moved").size() > before; },
                                       kReportTimeoutMs))
            << when << ": no movement";
        const Report moved = Game().Of(m_load, "moved").back();
        EXPECT_GT(std::atoi(moved["dx"].c_str()), 0) << when;
        EXPECT_GT(std::atoi(moved["dy"].c_str()), 0) << when;
    }

    void WaitUntilReleased(const char* when) {
        EXPECT_TRUE(wintest::PumpUntil(
            [&] {
                const std::vector<Report> changes = Changes();
                return !changes.empty() && changes.back()["locked"] == "0";
            },
            kReportTimeoutMs))
            << when << ": still captured";
    }

    bool IsFullScreen() const {
        RECT window = {};
        GetWindowRect(Game().Game(), &window);
        return window.left <= 0 && window.top <= 0 &&
               window.right >= GetSystemMetrics(SM_CXSCREEN) &&
               window.bottom >= GetSystemMetrics(SM_CYSCREEN);
    }

    std::string m_load;
};

struct Release {
    const char* name;
    std::function<void(HWND)> release; // lets go of the capture
    std::function<void(HWND)> back;    // and brings the game back for the next click
};

HWND ExitBox(HWND game) {
    const HWND box = g_shared->game.OwnedByGame();
    return box && box != game && IsWindowVisible(box) ? box : nullptr;
}

// While captured the pointer clicks nothing but the page: what lets go is
// the keyboard and what the system does to the window. A window that goes
// away takes the keyboard from the page with it, so each next click is the
// first into the page again, the one that asks for the capture at once.
const Release kReleases[] = {
    {"Escape", [](HWND) { ASSERT_TRUE(Xdotool("key Escape")); }, [](HWND) {}},
    // As the taskbar and the window manager minimise a window.
    {"minimising", [](HWND game) { PostMessageW(game, WM_SYSCOMMAND, SC_MINIMIZE, 0); },
     [](HWND game) { ShowWindow(game, SW_RESTORE); }},
    {"the tray",
     [](HWND game) {
         PostMessageW(game, WM_COMMAND, MAKEWPARAM(IDC_BTN_TOTRAY, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(game, IDC_BTN_TOTRAY)));
     },
     [](HWND game) { PostMessageW(game, WM_TRAY_NOTIFY, IDI_APP, WM_LBUTTONDOWN); }},
    // Alt+F4's way: every close asks first.
    {"the exit confirmation",
     [](HWND game) {
         PostMessageW(game, WM_SYSCOMMAND, SC_CLOSE, 0);
         ASSERT_TRUE(wintest::PumpUntil([&] { return ExitBox(game) != nullptr; }));
     },
     [](HWND game) {
         const HWND no = GetDlgItem(ExitBox(game), IDNO);
         ASSERT_TRUE(no);
         ASSERT_TRUE(wintest::PointerClick(CentreOf(no)));
         ASSERT_TRUE(wintest::PumpUntil([&] { return ExitBox(game) == nullptr; }));
     }},
};

constexpr int kRounds = 2;

TEST_F(PointerLockTest, EachClickThatAsksCapturesThePointerAndEachWayAwayLetsItGo) {
    for (int round = 0; round < kRounds; ++round) {
        for (const Release& r : kReleases) {
            ASSERT_NO_FATAL_FAILURE(LockByAClick(r.name));
            ASSERT_NO_FATAL_FAILURE(SeesMovement(r.name));
            ASSERT_NO_FATAL_FAILURE(r.release(Game().Game()));
            WaitUntilReleased(r.name);
            ASSERT_NO_FATAL_FAILURE(r.back(Game().Game()));
            ASSERT_TRUE(wintest::PumpUntil(
                [&] { return IsWindowVisible(Game().Game()) && !IsIconic(Game().Game()); }));
            wintest::PumpFor(300);
        }
    }
}

constexpr int kFirstClicks = 6;

// A click on the band's maximise button takes the keyboard from the page,
// and the window's new size keeps the window manager and the host busy
// with the focus: each next click is the first into the page, the one
// whose mousedown reaches the page before the page knows it has the
// keyboard.
TEST_F(PointerLockTest, TheFirstClickIntoThePageCapturesThePointerEveryTime) {
    const HWND maximise = GetDlgItem(Game().Game(), IDC_BTN_MAXRESTORE);
    for (int click = 0; click < kFirstClicks; ++click) {
        const SIZE before = Game().ViewSize();
        ASSERT_TRUE(wintest::PointerClick(CentreOf(maximise)));
        ASSERT_TRUE(wintest::PumpUntil([&] { return Game().ViewSize().cx != before.cx; }));
        wintest::PumpFor(300);
        const std::string when = "click " + std::to_string(click + 1);
        ASSERT_NO_FATAL_FAILURE(LockByAClick(when.c_str()));
        ASSERT_TRUE(Xdotool("key Escape"));
        WaitUntilReleased(when.c_str());
    }
}

TEST_F(PointerLockTest, ThePointerIsCapturedInAMaximisedWindowAndOnTheWholeScreen) {
    const HWND maximise = GetDlgItem(Game().Game(), IDC_BTN_MAXRESTORE);
    const SIZE normal = Game().ViewSize();
    ASSERT_TRUE(wintest::PointerClick(CentreOf(maximise)));
    ASSERT_TRUE(wintest::PumpUntil([&] { return Game().ViewSize().cx > normal.cx; }));
    wintest::PumpFor(500);
    ASSERT_NO_FATAL_FAILURE(LockByAClick("maximised"));
    ASSERT_NO_FATAL_FAILURE(SeesMovement("maximised"));
    ASSERT_TRUE(Xdotool("key Escape"));
    WaitUntilReleased("maximised");
    ASSERT_TRUE(wintest::PointerClick(CentreOf(maximise)));
    ASSERT_TRUE(wintest::PumpUntil([&] { return Game().ViewSize().cx == normal.cx; }));

    // The page's own key for the whole screen, once the page has the
    // keyboard again: a click on the band took it.
    ASSERT_NO_FATAL_FAILURE(LockByAClick("before the whole screen"));
    ASSERT_TRUE(Xdotool("key Escape"));
    WaitUntilReleased("before the whole screen");
    ASSERT_TRUE(Xdotool("key f"));
    ASSERT_TRUE(wintest::PumpUntil([&] { return IsFullScreen(); }, kReportTimeoutMs));
    wintest::PumpFor(1000);
    ASSERT_NO_FATAL_FAILURE(LockByAClick("on the whole screen"));
    ASSERT_NO_FATAL_FAILURE(SeesMovement("on the whole screen"));
    ASSERT_TRUE(Xdotool("key Escape"));
    WaitUntilReleased("on the whole screen");
    if (IsFullScreen()) {
        ASSERT_TRUE(Xdotool("key Escape"));
    }
    EXPECT_TRUE(wintest::PumpUntil([&] { return !IsFullScreen(); }, kReportTimeoutMs));
}

} // namespace
