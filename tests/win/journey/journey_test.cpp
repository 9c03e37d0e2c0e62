// The player's journey through the whole program, with its real page engine
// and the demo operator site on the program's own portal address, every
// action of the player's made with the real X pointer: a server from the
// list, the game, back to the list, and two more servers that open in a new
// window, one by the link's target and one by the page's script.
#include "framework/command_ids.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/support/portal_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using wintest::OnWindow;

// A fresh prefix makes the first paint of the first page slow.
constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;

// The portal view's place in the launcher, and a column of the rows' plain
// part to click them at.
using wintest::kPortalView;
constexpr int kRowColumn = 300;
// The server list, top to bottom, as the demo site lists it.
constexpr int kServerCount = 7;
constexpr int kInPlaceRow = 0;     // S28, an ordinary link
constexpr int kTargetBlankRow = 4; // S7, a link to a new window
constexpr int kScriptedRow = 5;    // S5, opened by window.open

constexpr int kBandHeight = 27;

const std::string kPortalStart = "portal GET /orvikwd?site_id=1&page_id=1&subpage_id=1";

std::string GameRequest(int serverId) {
    return "portal GET /game?server_id=" + std::to_string(serverId);
}

// What the game page's scripts ask for each time they run.
std::string GameRun(int serverId) {
    return "portal GET /ran?server_id=" + std::to_string(serverId);
}

// Dark red, as every part of the game page is; the window's background and
// an empty view are grey or white.
bool IsGameRed(COLORREF c) {
    return GetRValue(c) > GetBValue(c) + 8 && GetRValue(c) >= GetGValue(c);
}

RECT RectOf(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return rect;
}

class JourneyTest : public testing::Test {
protected:
    void SetUp() override {
        // Another run of the program's own site may hold the portal port
        // for a while.
        ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
        site = std::make_unique<wintest::DemoSite>(wintest::ProgramPortalPort());
        ASSERT_TRUE(site->IsReady());
        ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
        program = std::make_unique<wintest::ProgramRun>();
        ASSERT_TRUE(program->IsStarted());
        ASSERT_TRUE(wintest::PumpUntil([&] { return (launcher = program->Launcher()) != nullptr; },
                                       kPageTimeoutMs));
    }
    void TearDown() override {
        program.reset();
        site.reset();
    }

    // The vertical centres of the server rows that show in the portal view,
    // found by their gold buttons.
    std::vector<int> ServerRows() const { return wintest::PortalServerRows(launcher); }
    bool PortalShows() const {
        const HWND view = GetDlgItem(launcher, AFX_IDW_PANE_FIRST);
        return IsWindowVisible(launcher) && view && IsWindowVisible(view) &&
               ServerRows().size() == kServerCount;
    }
    void WaitForThePortal() {
        ASSERT_TRUE(wintest::PumpUntil([&] { return PortalShows(); }, kPageTimeoutMs))
            << ServerRows().size() << " server rows show";
    }

    // Clicks a server of the list and waits for the game window it opens.
    HWND PickServer(int row) {
        const std::vector<int> rows = ServerRows();
        EXPECT_EQ(rows.size(), kServerCount);
        if (rows.size() != kServerCount)
            return nullptr;
        EXPECT_TRUE(wintest::PointerClick(
            OnWindow(launcher, {kPortalView.left + kRowColumn, kPortalView.top + rows[row]})));
        HWND game = nullptr;
        EXPECT_TRUE(wintest::PumpUntil([&] { return (game = program->GameWindow()) != nullptr; },
                                       kPageTimeoutMs));
        return game;
    }

    bool GamePageShows(HWND game) const {
        const RECT rect = RectOf(game);
        const LONG width = rect.right - rect.left;
        const LONG height = rect.bottom - rect.top - kBandHeight;
        // Sky, ground and the middle of the field, away from the page's texts.
        const POINT samples[] = {
            {width / 2, height / 5}, {width / 5, height * 3 / 5}, {width * 4 / 5, height / 2}};
        for (POINT p : samples) {
            const POINT at = OnWindow(game, {p.x, kBandHeight + p.y});
            if (!IsGameRed(wintest::ScreenPixel(at.x, at.y)))
                return false;
        }
        return true;
    }

    // Leaves the game by its exit button, answering yes with the pointer.
    void ExitTheGame(HWND game) {
        const RECT rect = RectOf(game);
        ASSERT_TRUE(wintest::PointerClick({rect.right - 14, rect.top + 11}));
        HWND box = nullptr;
        HWND yes = nullptr;
        ASSERT_TRUE(wintest::PumpUntil([&] {
            box = program->OwnedBy(game);
            yes = box ? GetDlgItem(box, IDYES) : nullptr;
            return yes && IsWindowVisible(yes);
        }));
        const RECT button = RectOf(yes);
        ASSERT_TRUE(wintest::PointerClick(
            {(button.left + button.right) / 2, (button.top + button.bottom) / 2}));
        EXPECT_TRUE(wintest::PumpUntil([&] { return !IsWindow(game); }));
    }

    std::unique_ptr<wintest::DemoSite> site;
    std::unique_ptr<wintest::ProgramRun> program;
    HWND launcher = nullptr;
};

TEST_F(JourneyTest, AServerTheGameBackToTheListAndTwoServersOpeningNewWindows) {
    WaitForThePortal();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(site->CountRequests(kPortalStart), 1);

    // An ordinary link: the game opens at three quarters of the work area,
    // centred from the screen's origin, and the launcher goes.
    const HWND first = PickServer(kInPlaceRow);
    ASSERT_NE(first, nullptr);
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const int width = 3 * (area.right - area.left) / 4;
    const int height = static_cast<int>(width * 0.65);
    const RECT place = RectOf(first);
    EXPECT_EQ(place.left, ((area.right - area.left) - width) / 2);
    EXPECT_EQ(place.top, ((area.bottom - area.top) - height) / 2);
    EXPECT_EQ(place.right - place.left, width);
    EXPECT_EQ(place.bottom - place.top, height);
    EXPECT_TRUE(wintest::PumpUntil([&] { return !IsWindowVisible(launcher); }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return GamePageShows(first); }, kPageTimeoutMs));
    EXPECT_GE(site->CountRequests(GameRequest(28)), 1);
    // The page runs in the game window alone: the portal, which met it
    // first, stopped it before it ran.
    wintest::PumpFor(1500);
    EXPECT_EQ(site->CountRequests(GameRun(28)), 1) << testing::PrintToString(site->Requests());

    // Back to the list: the portal's start page is asked for again.
    ExitTheGame(first);
    ASSERT_FALSE(HasFatalFailure());
    WaitForThePortal();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(
        wintest::PumpUntil([&] { return site->CountRequests(kPortalStart) == 2; }, kPageTimeoutMs))
        << testing::PrintToString(site->Requests());

    // A link to a new window: a fresh game window on the server's page.
    const HWND second = PickServer(kTargetBlankRow);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(wintest::PumpUntil([&] { return !IsWindowVisible(launcher); }));
    EXPECT_TRUE(wintest::PumpUntil([&] { return site->CountRequests(GameRequest(7)) == 1; }))
        << testing::PrintToString(site->Requests());
    EXPECT_TRUE(wintest::PumpUntil([&] { return GamePageShows(second); }, kPageTimeoutMs));
    wintest::PumpFor(1500);
    EXPECT_EQ(site->CountRequests(GameRun(7)), 1) << testing::PrintToString(site->Requests());
    ExitTheGame(second);
    ASSERT_FALSE(HasFatalFailure());
    WaitForThePortal();
    ASSERT_FALSE(HasFatalFailure());

    // A window the page's script opens: again a fresh game window.
    const HWND third = PickServer(kScriptedRow);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(wintest::PumpUntil([&] { return site->CountRequests(GameRequest(5)) == 1; }))
        << testing::PrintToString(site->Requests());
    EXPECT_TRUE(wintest::PumpUntil([&] { return GamePageShows(third); }, kPageTimeoutMs));

    // The games were asked for in the order the player chose them.
    const std::vector<std::string> requests = site->Requests();
    const auto at = [&](const std::string& line) {
        return std::find(requests.begin(), requests.end(), line) - requests.begin();
    };
    EXPECT_LT(at(GameRequest(28)), at(GameRequest(7)));
    EXPECT_LT(at(GameRequest(7)), at(GameRequest(5)));
}

// The top-level windows of the program's process.
std::vector<HWND> WindowsOf(HANDLE process) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search = {GetProcessId(process), {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid == s->pid)
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The desktop session ends (the player logs out or shuts down) while a game
// is open: the system asks every window of the program, then tells each that
// the session ends. The program agrees without a question and ends, and its
// page engine with it.
TEST_F(JourneyTest, TheSessionEndingDuringAGameEndsTheProgramAndItsEngineUnasked) {
    WaitForThePortal();
    ASSERT_FALSE(HasFatalFailure());
    const HWND game = PickServer(kInPlaceRow);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(wintest::PumpUntil([&] { return GamePageShows(game); }, kPageTimeoutMs));
    ASSERT_FALSE(wintest::EnginesOfThisPrefix().empty());

    const std::vector<HWND> windows = WindowsOf(program->Process());
    for (const HWND hwnd : windows) {
        DWORD_PTR agrees = FALSE;
        ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                        SMTO_ABORTIFHUNG, 5000, &agrees));
        EXPECT_TRUE(agrees);
    }
    EXPECT_EQ(program->OwnedBy(game), nullptr) << "a question was asked";
    for (const HWND hwnd : windows) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                            &ignored);
    }
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return WaitForSingleObject(program->Process(), 0) == WAIT_OBJECT_0; }, 10000));
    EXPECT_TRUE(wintest::PumpUntil([] { return wintest::EnginesOfThisPrefix().empty(); }, 10000))
        << testing::PrintToString(wintest::EnginesOfThisPrefix());
}

} // namespace
