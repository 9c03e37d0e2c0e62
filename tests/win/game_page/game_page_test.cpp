// What web games rely on, in the game window of the whole program with its
// real page engine: the demo site's proving grounds picked from the portal
// with the real X pointer, then played with the real keyboard, wheel and
// right button. The page tells the site what it saw (page_reports.h).
#include "framework/command_ids.h"
#include "res/resource.h"
#include "tests/win/support/page_reports.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/private_profile.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/small_disk.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/support/portal_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using gamepage::Matching;
using gamepage::Report;
using wintest::Near;
using wintest::OnWindow;

// A fresh prefix makes the first paint of the first page slow.
constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;
constexpr int kReportTimeoutMs = 10000;
// Long enough for a second copy of an event to have been reported too.
constexpr int kSettleMs = 700;

// The portal view's place in the launcher, and a column through its rows'
// plain middle, to click them at.
using wintest::kPortalView;
constexpr int kRowColumn = 300;
// The proving grounds are the first server of the list, before the
// operator's seven; the view shows seven rows.
constexpr size_t kRowsShown = 7;
constexpr int kTestbedRow = 0;

// The page's scene and what it draws in its middle (testbed_page.py).
constexpr COLORREF kField = RGB(0x12, 0x3A, 0x34);
constexpr COLORREF kTriangle = RGB(0xE0, 0xB0, 0x50);
constexpr int kColourTolerance = 24;
// On the game window's band, right of its logo, left of its buttons.
constexpr POINT kBandGrip = {300, 13};

bool Xdotool(const std::string& commands) {
    return wintest::RunNativeShell("xdotool " + commands) == 0;
}

std::string At(POINT p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

RECT ClientOf(HWND hwnd) {
    RECT rect = {};
    GetClientRect(hwnd, &rect);
    return rect;
}

// One run of the whole program, from its start to the proving grounds open
// in the game window.
class TestbedGame {
public:
    explicit TestbedGame(const wintest::DemoSite& site) : m_site(site) {}

    // Starts the program and picks the proving grounds with the pointer;
    // the page has run once this holds.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(Pick());
    }
    // Starts the program; its portal shows the server list once this holds.
    void Start() {
        for (const Report& r : gamepage::ReportsOf(m_site))
            m_loadsBefore.insert(r["load"]);
        ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
        m_program = std::make_unique<wintest::ProgramRun>();
        ASSERT_TRUE(m_program->IsStarted());
        ASSERT_TRUE(wintest::PumpUntil([&] { return (m_launcher = m_program->Launcher()); },
                                       kPageTimeoutMs));
        ASSERT_NO_FATAL_FAILURE(WaitForTheList());
    }
    // Picks the proving grounds in the portal's list with the pointer.
    void Pick() {
        const std::vector<int> rows = WaitForTheList();
        ASSERT_EQ(rows.size(), kRowsShown);
        ASSERT_TRUE(wintest::PointerClick(OnWindow(
            m_launcher, {kPortalView.left + kRowColumn, kPortalView.top + rows[kTestbedRow]})));
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return (m_game = m_program->GameWindow()); }, kPageTimeoutMs));
        ASSERT_TRUE(wintest::PumpUntil([&] { return !Ours("ready").empty(); }, kPageTimeoutMs))
            << testing::PrintToString(m_site.Requests());
    }
    // The server rows, once the portal has laid them out: the same rows
    // twice in a row.
    std::vector<int> WaitForTheList() const {
        std::vector<int> rows;
        EXPECT_TRUE(wintest::PumpUntil(
            [&] {
                const std::vector<int> before = rows;
                rows = ServerRows();
                return rows.size() == kRowsShown && rows == before;
            },
            kPageTimeoutMs))
            << rows.size() << " server rows show";
        return rows;
    }

    // Leaves the game by its exit button and ends the program by the
    // launcher's close button, with the pointer; the engine ends with it.
    void Quit() {
        ASSERT_TRUE(wintest::PointerClick(Centre(GetDlgItem(m_game, IDC_BTN_EXIT))));
        HWND yes = nullptr;
        ASSERT_TRUE(wintest::PumpUntil([&] {
            const HWND box = m_program->OwnedBy(m_game);
            yes = box ? GetDlgItem(box, IDYES) : nullptr;
            return yes && IsWindowVisible(yes);
        }));
        ASSERT_TRUE(wintest::PointerClick(Centre(yes)));
        ASSERT_TRUE(wintest::PumpUntil([&] { return IsWindowVisible(m_launcher); }));
        ASSERT_TRUE(wintest::PointerClick(Centre(GetDlgItem(m_launcher, IDC_LAUNCHER_CLOSE))));
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return WaitForSingleObject(m_program->Process(), 0) == WAIT_OBJECT_0; }, 10000));
        ASSERT_TRUE(
            wintest::PumpUntil([] { return wintest::EnginesOfThisPrefix().empty(); }, 15000));
    }

    HWND Game() const { return m_game; }
    HWND Launcher() const { return m_launcher; }
    HWND View() const { return GetDlgItem(m_game, AFX_IDW_PANE_FIRST); }
    SIZE ViewSize() const {
        const RECT rect = ClientOf(View());
        return {rect.right, rect.bottom};
    }
    // A point of the view on the screen.
    POINT OnView(POINT p) const {
        POINT at = p;
        ClientToScreen(View(), &at);
        return at;
    }
    COLORREF ViewPixel(POINT p) const {
        const POINT at = OnView(p);
        return wintest::ScreenPixel(at.x, at.y);
    }

    // The reports of this run's loads of the page.
    std::vector<Report> Reports() const {
        std::vector<Report> all;
        // The log only grows; a read that finds less caught it mid-write.
        for (int tries = 0; tries < 20; ++tries) {
            all = gamepage::ReportsOf(m_site);
            if (all.size() >= m_reportsSeen)
                break;
            Sleep(50);
        }
        m_reportsSeen = std::max(m_reportsSeen, all.size());
        std::vector<Report> ours;
        for (const Report& r : all) {
            if (!m_loadsBefore.count(r["load"]))
                ours.push_back(r);
        }
        return ours;
    }
    std::vector<Report> Ours(const std::string& what, const std::string& name = "",
                             const std::string& value = "") const {
        return Matching(Reports(), what, name, value);
    }

    static POINT Centre(HWND hwnd) {
        RECT rect = {};
        GetWindowRect(hwnd, &rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

private:
    // The vertical centres of the server rows in the portal view, found by
    // their gold buttons.
    std::vector<int> ServerRows() const { return wintest::PortalServerRows(m_launcher); }

    const wintest::DemoSite& m_site;
    std::set<std::string> m_loadsBefore;
    mutable size_t m_reportsSeen = 0;
    std::unique_ptr<wintest::ProgramRun> m_program;
    HWND m_launcher = nullptr;
    HWND m_game = nullptr;
};

// The page's localStorage and IndexedDB over an end of the program and a
// new start: what the first run stored, the second finds. Runs first, with
// a site of its own, before the other tests' program holds the port.
TEST(GamePageStorageTest, LocalStorageAndIndexedDbOutliveARestartOfTheProgram) {
    ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
    wintest::DemoSite site(wintest::ProgramPortalPort(), wintest::SiteExtras::kTestbed);
    ASSERT_TRUE(site.IsReady());

    std::string token;
    {
        TestbedGame first(site);
        ASSERT_NO_FATAL_FAILURE(first.Open());
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return !first.Ours("stored").empty(); }, kReportTimeoutMs));
        token = first.Ours("stored").back()["token"];
        ASSERT_EQ(token.size(), 16u);
        ASSERT_NO_FATAL_FAILURE(first.Quit());
    }

    TestbedGame second(site);
    ASSERT_NO_FATAL_FAILURE(second.Open());
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return !second.Ours("storage").empty(); }, kReportTimeoutMs));
    const Report found = second.Ours("storage").front();
    EXPECT_EQ(found["local"], token);
    EXPECT_EQ(found["idb"], token);
    ASSERT_NO_FATAL_FAILURE(second.Quit());
}

// --- A full disk under the player's profile ---------------------------------

// The profile's own file system: room for the engine's stores and cache.
constexpr int kSmallDiskMegabytes = 12;
// Long enough for several of the page's one-a-second writes.
constexpr int kWhileFullMs = 6000;
constexpr size_t kRefusalsWhileFull = 3;
// What the page hears of a write there is no room for: a quota error, the
// store's unknown error, or (this engine) its transaction aborted.
const std::set<std::string> kRefusedWrite = {"QuotaExceededError", "UnknownError", "AbortError"};

long Number(const Report& r, const char* field) {
    return std::atol(r[field].c_str());
}

// The page's last report of its counters, if it made one.
bool LastCount(const TestbedGame& game, Report& last) {
    const std::vector<Report> counts = game.Ours("count");
    if (counts.empty())
        return false;
    last = counts.back();
    return true;
}

// What a load of the page found against the page's last report before it:
// nothing lost or rolled back. A write the page made as it was left may
// have had no time to report itself, so one more is no fault.
void ExpectNothingLost(const Report& found, const Report& reported, const char* when) {
    for (const char* counter : {"local", "idb", "cookie"}) {
        EXPECT_GE(Number(found, counter), Number(reported, counter)) << counter << " " << when;
        EXPECT_LE(Number(found, counter), Number(reported, counter) + 1) << counter << " " << when;
    }
}

// The player's disk runs full while the game saves as it plays: the game
// plays on in the same engine and renderer, the page hears that its
// IndexedDB writes are refused, what was stored before is read back whole
// (by a load of the page on the full disk, and by a new start once there
// is room), and its writes go through again once there is room.
TEST(GamePageStorageTest, AFullDiskRefusesWritesAndLosesNothingStoredBefore) {
    ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
    wintest::DemoSite site(wintest::ProgramPortalPort(), wintest::SiteExtras::kTestbed);
    ASSERT_TRUE(site.IsReady());
    wintest::PrivateProfile profile("tk-full-disk");
    ASSERT_TRUE(profile.IsReady());
    wintest::SmallDisk disk(profile.Root(), kSmallDiskMegabytes);
    if (!disk.IsMounted())
        GTEST_SKIP() << "no file system of the test's own can be mounted here: " << disk.Problem();

    Report last;
    {
        TestbedGame game(site);
        ASSERT_NO_FATAL_FAILURE(game.Open());
        ASSERT_TRUE(wintest::PumpUntil(
            [&] { return LastCount(game, last) && Number(last, "idb") >= 3; }, kPageTimeoutMs));
        const std::set<unsigned long> engines = wintest::EnginesOfThisPrefix();
        ASSERT_EQ(engines.size(), 1u);

        ASSERT_TRUE(disk.Fill());
        const size_t countsBefore = game.Ours("count").size();
        wintest::PumpFor(kWhileFullMs);
        const std::vector<Report> counts = game.Ours("count");
        size_t refused = 0;
        for (size_t i = std::max<size_t>(countsBefore, 1); i < counts.size(); ++i) {
            const std::string error = counts[i]["ierr"];
            EXPECT_TRUE(error.empty() || kRefusedWrite.count(error)) << error;
            EXPECT_TRUE(counts[i]["lerr"].empty() || counts[i]["lerr"] == "QuotaExceededError")
                << counts[i]["lerr"];
            EXPECT_GE(Number(counts[i], "idb"), Number(counts[i - 1], "idb"));
            refused += !error.empty();
        }
        EXPECT_GE(refused, kRefusalsWhileFull) << "the game stopped, or nothing was refused";
        EXPECT_EQ(wintest::EnginesOfThisPrefix(), engines);
        EXPECT_EQ(game.Ours("ready").size(), 1u) << "the page was loaded again";

        // A load of the page on the full disk finds what it had stored.
        ASSERT_TRUE(LastCount(game, last));
        PostMessage(game.Game(), WM_COMMAND, ID_PAGE_REFRESH, 0);
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return game.Ours("counted").size() == 2; }, kPageTimeoutMs));
        const Report found = game.Ours("counted").back();
        ExpectNothingLost(found, last, "read on the full disk");
        EXPECT_EQ(wintest::EnginesOfThisPrefix(), engines);

        ASSERT_TRUE(disk.Free());
        ASSERT_TRUE(wintest::PumpUntil(
            [&] {
                return LastCount(game, last) && last["ierr"].empty() &&
                       Number(last, "idb") >= Number(found, "idb") + 3;
            },
            kPageTimeoutMs))
            << "no write went through once there was room: " << last["ierr"];
        ASSERT_NO_FATAL_FAILURE(game.Quit());
        ASSERT_TRUE(LastCount(game, last));
    }

    TestbedGame again(site);
    ASSERT_NO_FATAL_FAILURE(again.Open());
    ASSERT_TRUE(wintest::PumpUntil([&] { return !again.Ours("counted").empty(); }, kPageTimeoutMs));
    ExpectNothingLost(again.Ours("counted").front(), last, "read by a new start");
    ASSERT_NO_FATAL_FAILURE(again.Quit());
}

// --- Chinese typed with the run's real input method -----------------------------

// 你好, as the site's log and the page's reports carry it.
constexpr char kNihao[] = "\xE4\xBD\xA0\xE5\xA5\xBD";
constexpr char kNihaoInAnAddress[] = "%E4%BD%A0%E5%A5%BD";
// The portal's name field, in the portal view (the demo site's login form).
constexpr POINT kNameField = {100, 30};

// The display's input method on pinyin while the object lives, then back
// on the plain layout every other test types with. Setting the engine may
// report a failure when it has set it, so it is read back.
class PinyinInput {
public:
    PinyinInput() {
        m_on = wintest::PumpUntil([] { return Engine("libpinyin"); }, 10000);
    }
    ~PinyinInput() {
        wintest::PumpUntil([] { return Engine("xkb:us::eng"); }, 10000);
    }
    PinyinInput(const PinyinInput&) = delete;
    PinyinInput& operator=(const PinyinInput&) = delete;

    bool IsOn() const { return m_on; }

private:
    static bool Engine(const std::string& name) {
        // No double quotes: the command line is quoted with them.
        return wintest::RunNativeShell("ibus engine " + name + "; [ $(ibus engine) = " + name +
                                       " ]") == 0;
    }
    bool m_on = false;
};

// "nihao" and a space with the real keyboard: the first candidate, 你好.
void TypeNihao() {
    ASSERT_TRUE(Xdotool("type nihao"));
    wintest::PumpFor(300);
    ASSERT_TRUE(Xdotool("key space"));
}

// What the page saw of the typing: its keys and the chat's texts, in order.
std::string SeenInTheChat(const TestbedGame& game) {
    std::string seen;
    for (const Report& r : game.Reports()) {
        if (r.Is("keydown"))
            seen += " key " + r["key"];
        else if (r.Is("chat"))
            seen += " chat '" + r["text"] + "'";
    }
    return seen.empty() ? "nothing" : seen;
}

// In the portal's name field, then in the game's chat field, as a player
// who logs in with a Chinese name and then says hello.
TEST(GamePageInputMethodTest, PinyinTypedWithTheRealKeyboardArrivesAsChinese) {
    ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
    wintest::DemoSite site(wintest::ProgramPortalPort(), wintest::SiteExtras::kTestbed);
    ASSERT_TRUE(site.IsReady());
    PinyinInput pinyin;
    ASSERT_TRUE(pinyin.IsOn()) << "the input method did not take pinyin";
    TestbedGame game(site);
    ASSERT_NO_FATAL_FAILURE(game.Start());

    const POINT field = OnWindow(game.Launcher(),
                                 {kPortalView.left + kNameField.x, kPortalView.top + kNameField.y});
    ASSERT_TRUE(Near(wintest::ScreenPixel(field.x, field.y), RGB(0xFF, 0xFF, 0xFF)))
        << "no name field at the portal's top left";
    ASSERT_TRUE(wintest::PointerClick(field));
    wintest::PumpFor(300);
    ASSERT_NO_FATAL_FAILURE(TypeNihao());
    ASSERT_TRUE(Xdotool("key Return"));
    const std::string login = std::string("portal GET /login?name=") + kNihaoInAnAddress;
    EXPECT_TRUE(wintest::PumpUntil(
        [&] {
            const std::vector<std::string> requests = site.Requests();
            return std::any_of(requests.begin(), requests.end(),
                               [&](const std::string& r) { return r.rfind(login, 0) == 0; });
        },
        kReportTimeoutMs))
        << testing::PrintToString(site.Requests());

    ASSERT_NO_FATAL_FAILURE(game.Pick());
    // The window manager activates the window it has just shown in its own
    // time, moving the keyboard as it does: the player's typing comes after.
    EXPECT_TRUE(
        wintest::PumpUntil([&] { return GetForegroundWindow() == game.Game(); }, kPageTimeoutMs));
    const POINT chat = {100, game.ViewSize().cy - 26};
    ASSERT_TRUE(wintest::PointerClick(game.OnView(chat)));
    wintest::PumpFor(300);
    ASSERT_NO_FATAL_FAILURE(TypeNihao());
    EXPECT_TRUE(wintest::PumpUntil([&] { return !game.Ours("chat", "text", kNihao).empty(); },
                                   kReportTimeoutMs))
        << SeenInTheChat(game);
    ASSERT_NO_FATAL_FAILURE(game.Quit());
}

// The program with the proving grounds open, shared by the tests below: a
// start of the whole program takes long.
struct SharedGame {
    wintest::DemoSite site{wintest::ProgramPortalPort(), wintest::SiteExtras::kTestbed};
    TestbedGame game{site};
};
std::unique_ptr<SharedGame> g_shared;

class SharedGameEnvironment : public testing::Environment {
public:
    void TearDown() override { g_shared.reset(); }
};
testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new SharedGameEnvironment);

class GamePageTest : public testing::Test {
protected:
    void SetUp() override {
        if (!g_shared) {
            ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
            g_shared = std::make_unique<SharedGame>();
            ASSERT_TRUE(g_shared->site.IsReady());
            g_shared->game.Open();
            if (HasFatalFailure())
                g_shared.reset();
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_NO_FATAL_FAILURE(FocusTheField());
    }

    static TestbedGame& Game() { return g_shared->game; }

    // The scene left of the triangle, where the page has nothing but its
    // scene: a click there gives the page the keyboard.
    static POINT FieldPoint() {
        const SIZE view = Game().ViewSize();
        return {view.cx / 4, view.cy / 2};
    }
    static void FocusTheField() {
        ASSERT_TRUE(wintest::PointerClick(Game().OnView(FieldPoint())));
        wintest::PumpFor(300);
    }

    // The number of reports of kind `what` with `name` = `value`, once no
    // more have come for a while.
    static size_t SettledCount(const std::string& what, const std::string& name,
                               const std::string& value) {
        size_t count = SIZE_MAX;
        for (;;) {
            wintest::PumpFor(kSettleMs);
            const size_t now = Game().Ours(what, name, value).size();
            if (now == count)
                return count;
            count = now;
        }
    }

    // Whether anything but the scene shows around `p` of the view: a menu
    // opens beside the pointer in one of these directions.
    static bool SomethingOverTheFieldAround(POINT p) {
        const SIZE view = Game().ViewSize();
        for (const POINT d : {POINT{60, 60}, POINT{60, -60}, POINT{-60, 60}, POINT{-60, -60}}) {
            const POINT at = {p.x + d.x, p.y + d.y};
            if (at.x < 0 || at.y < 0 || at.x >= view.cx || at.y >= view.cy)
                continue;
            if (!Near(Game().ViewPixel(at), kField, kColourTolerance))
                return true;
        }
        return false;
    }
};

struct KeyCase {
    const char* name;
    const char* keysym; // as xdotool names it
    const char* key;    // the page's KeyboardEvent.key
    const char* code;   // and .code
};

class GamePageKeyTest : public GamePageTest, public testing::WithParamInterface<KeyCase> {};

// The pointer stays on the page's scene, where the player's click left it.
TEST_P(GamePageKeyTest, EachKeyReachesThePageOnceDownAndOnceUp) {
    const KeyCase& c = GetParam();
    const size_t downs = Game().Ours("keydown", "code", c.code).size();
    const size_t ups = Game().Ours("keyup", "code", c.code).size();
    ASSERT_TRUE(Xdotool(std::string("key ") + c.keysym));
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return Game().Ours("keyup", "code", c.code).size() > ups; }, kReportTimeoutMs))
        << testing::PrintToString(Game().Ours("keydown").size());
    EXPECT_EQ(SettledCount("keydown", "code", c.code), downs + 1);
    EXPECT_EQ(SettledCount("keyup", "code", c.code), ups + 1);
    const std::vector<Report> pressed = Game().Ours("keydown", "code", c.code);
    ASSERT_GT(pressed.size(), downs);
    EXPECT_EQ(pressed.back()["key"], c.key);
    EXPECT_EQ(pressed.back()["repeat"], "0");
    // Enter and Escape end no window.
    EXPECT_TRUE(IsWindowVisible(Game().Game()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GamePageKeyTest,
    testing::Values(KeyCase{"Left", "Left", "ArrowLeft", "ArrowLeft"},
                    KeyCase{"Right", "Right", "ArrowRight", "ArrowRight"},
                    KeyCase{"Up", "Up", "ArrowUp", "ArrowUp"},
                    KeyCase{"Down", "Down", "ArrowDown", "ArrowDown"},
                    KeyCase{"Space", "space", " ", "Space"}, KeyCase{"LetterA", "a", "a", "KeyA"},
                    KeyCase{"LetterW", "w", "w", "KeyW"},
                    KeyCase{"Enter", "Return", "Enter", "Enter"},
                    KeyCase{"Escape", "Escape", "Escape", "Escape"},
                    KeyCase{"Tab", "Tab", "Tab", "Tab"}, KeyCase{"F1", "F1", "F1", "F1"},
                    KeyCase{"F2", "F2", "F2", "F2"}, KeyCase{"F3", "F3", "F3", "F3"},
                    KeyCase{"F4", "F4", "F4", "F4"}, KeyCase{"F5", "F5", "F5", "F5"},
                    KeyCase{"F6", "F6", "F6", "F6"}, KeyCase{"F7", "F7", "F7", "F7"},
                    KeyCase{"F8", "F8", "F8", "F8"}, KeyCase{"F9", "F9", "F9", "F9"},
                    KeyCase{"F10", "F10", "F10", "F10"}, KeyCase{"F11", "F11", "F11", "F11"},
                    KeyCase{"F12", "F12", "F12", "F12"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(GamePageTest, AKeyHeldDownRepeatsUntilItIsLetGo) {
    const size_t downs = Game().Ours("keydown", "code", "ArrowRight").size();
    const size_t ups = Game().Ours("keyup", "code", "ArrowRight").size();
    ASSERT_TRUE(Xdotool("keydown Right sleep 1.5 keyup Right"));
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return Game().Ours("keyup", "code", "ArrowRight").size() > ups; }, kReportTimeoutMs));
    EXPECT_EQ(SettledCount("keyup", "code", "ArrowRight"), ups + 1);
    const std::vector<Report> held = Game().Ours("keydown", "code", "ArrowRight");
    ASSERT_GE(held.size(), downs + 4) << "the held key did not repeat";
    EXPECT_EQ(held[downs]["repeat"], "0");
    for (size_t i = downs + 1; i < held.size(); ++i)
        EXPECT_EQ(held[i]["repeat"], "1") << i;
}

// Dragging the window by its band, as players do, leaves the keyboard with
// the page, as a click on the window's surface does on the platform.
TEST_F(GamePageTest, AfterADragByTheBandKeysStillReachThePageOnce) {
    const POINT grip = OnWindow(Game().Game(), kBandGrip);
    ASSERT_TRUE(wintest::PointerDrag(grip, {grip.x + 40, grip.y + 30}));
    const size_t downs = Game().Ours("keydown", "code", "KeyD").size();
    ASSERT_TRUE(Xdotool("key d"));
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return Game().Ours("keydown", "code", "KeyD").size() > downs; }, kReportTimeoutMs));
    EXPECT_EQ(SettledCount("keydown", "code", "KeyD"), downs + 1);
    const POINT moved = OnWindow(Game().Game(), kBandGrip);
    ASSERT_TRUE(wintest::PointerDrag(moved, grip));
}

// The keyboard a click gave the page stays with it wherever the pointer
// goes next (onto the band, while the player types in the chat), and
// when the window manager activates the game window after the click, as
// it does a window just shown on a slow start.
TEST_F(GamePageTest, KeysReachThePageWithThePointerOffIt) {
    const auto activate = [] {
        const auto window =
            reinterpret_cast<uintptr_t>(GetPropA(Game().Game(), "__wine_x11_whole_window"));
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Xdotool("windowactivate --sync " + std::to_string(window)));
    };
    const struct {
        const char* name;
        std::function<void()> afterTheClick;
        const char* keysym;
        const char* code;
    } kCases[] = {
        {"after the click", [] {}, "k", "KeyK"},
        {"after the window manager activated the window", activate, "j", "KeyJ"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FocusTheField());
        ASSERT_NO_FATAL_FAILURE(c.afterTheClick());
        ASSERT_TRUE(wintest::PointerMoveTo(OnWindow(Game().Game(), kBandGrip)));
        const size_t downs = Game().Ours("keydown", "code", c.code).size();
        ASSERT_TRUE(Xdotool(std::string("key ") + c.keysym));
        EXPECT_TRUE(wintest::PumpUntil(
            [&] { return Game().Ours("keydown", "code", c.code).size() > downs; },
            kReportTimeoutMs));
        EXPECT_EQ(SettledCount("keydown", "code", c.code), downs + 1);
    }
}

TEST_F(GamePageTest, EachWheelTurnReachesThePageOnceWithItsDirection) {
    const POINT at = Game().OnView(FieldPoint());
    for (const auto& [button, dy] : {std::pair{"5", "1"}, std::pair{"4", "-1"}}) {
        const size_t before = Game().Ours("wheel", "dy", dy).size();
        ASSERT_TRUE(Xdotool("mousemove " + At(at) + " sleep 0.2 click " + button));
        EXPECT_TRUE(wintest::PumpUntil(
            [&] { return Game().Ours("wheel", "dy", dy).size() > before; }, kReportTimeoutMs))
            << "button " << button;
        EXPECT_EQ(SettledCount("wheel", "dy", dy), before + 1) << "button " << button;
    }
}

// The right button on the game's scene reaches the page, and the engine's
// menu, left with nothing that would not take the player off the game,
// does not show: the next key is the page's, not a menu's.
TEST_F(GamePageTest, TheRightButtonReachesThePageAndOpensNoMenuOverTheGame) {
    const POINT field = FieldPoint();
    ASSERT_FALSE(SomethingOverTheFieldAround(field));
    const size_t before = Game().Ours("contextmenu", "on", "field").size();
    ASSERT_TRUE(Xdotool("mousemove " + At(Game().OnView(field)) + " sleep 0.2 click 3"));
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return Game().Ours("contextmenu", "on", "field").size() > before; },
        kReportTimeoutMs));
    EXPECT_EQ(SettledCount("contextmenu", "on", "field"), before + 1);
    EXPECT_FALSE(SomethingOverTheFieldAround(field));

    const size_t keys = Game().Ours("keydown", "code", "KeyQ").size();
    ASSERT_TRUE(Xdotool("key q"));
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return Game().Ours("keydown", "code", "KeyQ").size() > keys; }, kReportTimeoutMs));
}

// In the page's text field the right button still brings the edit menu,
// which Escape closes.
TEST_F(GamePageTest, ATextFieldKeepsItsEditMenu) {
    const SIZE view = Game().ViewSize();
    // The chat field, at the bottom left of the page.
    const POINT chat = {100, view.cy - 26};
    const POINT above = {chat.x, chat.y - 80};
    ASSERT_FALSE(SomethingOverTheFieldAround(above));
    ASSERT_TRUE(wintest::PointerClick(Game().OnView(chat)));
    // What xdotool types is the rest of its command line.
    ASSERT_TRUE(Xdotool("type siege"));
    ASSERT_TRUE(Xdotool("mousemove " + At(Game().OnView(chat)) + " sleep 0.2 click 3"));
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return !Game().Ours("contextmenu", "on", "chat").empty(); }, kReportTimeoutMs));
    EXPECT_TRUE(wintest::PumpUntil([&] { return SomethingOverTheFieldAround(above); }, 3000))
        << "no edit menu";
    ASSERT_TRUE(Xdotool("key Escape"));
    EXPECT_TRUE(wintest::PumpUntil([&] { return !SomethingOverTheFieldAround(above); }, 3000));
}

TEST_F(GamePageTest, WebGlDrawsTheSceneOnTheScreen) {
    const std::vector<Report> webgl = Game().Ours("webgl");
    ASSERT_EQ(webgl.size(), 1u);
    EXPECT_EQ(webgl[0]["ok"], "1") << webgl[0]["renderer"];
    const SIZE view = Game().ViewSize();
    EXPECT_TRUE(Near(Game().ViewPixel({view.cx / 2, view.cy / 2}), kTriangle, kColourTolerance));
    EXPECT_TRUE(Near(Game().ViewPixel(FieldPoint()), kField, kColourTolerance));
}

// The renderer draws WebGL with the graphics driver; the engine's own
// process, which only shows what its renderers drew, never loads one.
TEST_F(GamePageTest, OnlyTheRendererHoldsTheGraphicsDriver) {
    const std::set<unsigned long> engines = wintest::EnginesOfThisPrefix();
    ASSERT_FALSE(engines.empty());
    for (const unsigned long engine : engines) {
        EXPECT_EQ(wintest::MappedFiles(engine, "/dri/"), std::set<std::string>{});
        bool rendererHasOne = false;
        for (const unsigned long pid : wintest::ProcessTree(engine)) {
            if (wintest::ProcessName(pid).starts_with("WebKitWebProc"))
                rendererHasOne |= !wintest::MappedFiles(pid, "/dri/").empty();
        }
        EXPECT_TRUE(rendererHasOne);
    }
}

TEST_F(GamePageTest, AWebSocketToTheSiteEchoesThePagesMessages) {
    ASSERT_TRUE(
        wintest::PumpUntil([] { return !Game().Ours("websocket").empty(); }, kReportTimeoutMs));
    const std::vector<Report> socket = Game().Ours("websocket");
    ASSERT_EQ(socket.size(), 1u);
    EXPECT_EQ(socket[0]["ok"], "1");
}

TEST_F(GamePageTest, ThePageSeesItsNewSizeOnMaximiseAndOnRestore) {
    const auto sizeReported = [](SIZE size) {
        const std::vector<Report> sizes = Game().Ours("size");
        return !sizes.empty() && sizes.back()["w"] == std::to_string(size.cx) &&
               sizes.back()["h"] == std::to_string(size.cy);
    };
    const SIZE normal = Game().ViewSize();
    const Report ready = Game().Ours("ready").front();
    EXPECT_EQ(ready["w"], std::to_string(normal.cx));
    EXPECT_EQ(ready["h"], std::to_string(normal.cy));

    const HWND button = GetDlgItem(Game().Game(), IDC_BTN_MAXRESTORE);
    ASSERT_TRUE(wintest::PointerClick(TestbedGame::Centre(button)));
    ASSERT_TRUE(wintest::PumpUntil([&] { return Game().ViewSize().cx > normal.cx; }));
    SIZE maximised = Game().ViewSize();
    EXPECT_TRUE(wintest::PumpUntil([&] { return sizeReported(maximised = Game().ViewSize()); },
                                   kReportTimeoutMs))
        << maximised.cx << "x" << maximised.cy;

    ASSERT_TRUE(wintest::PointerClick(TestbedGame::Centre(button)));
    ASSERT_TRUE(wintest::PumpUntil([&] { return Game().ViewSize().cx == normal.cx; }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return sizeReported(normal); }, kReportTimeoutMs));
}

} // namespace
