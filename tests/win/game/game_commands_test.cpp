// What the game window's commands do: the tray icon and its menu, the exit
// confirmation and the hand-back to the launcher, and what a close request
// from the system does.
#include "game_fixture.h"

#include "controls/window_messages.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gametest {
namespace {

// These texts are compared character for character with what the windows show. The escapes keep
// them independent of the encoding the source is read in.
const std::wstring kExitQuestion =
    L"\u6b63\u5728\u6e38\u620f\u4e2d\uff0c\u786e\u8ba4\u9000\u51fa\uff1f";
const std::wstring kRestoreItem = L"\u8fd8\u539f";
const std::wstring kExitItem = L"\u9000\u51fa";

// Matches a whole text, not a part of one: a longer text that merely includes the wanted one does
// not count.
bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class GameCommandTest : public GameWindowTest {
protected:
    // A failed assertion in here leaves only this helper. The calling test is marked as failed but
    // still runs its remaining lines.
    void ToTray() {
        Click(IDC_BTN_TOTRAY);
        ASSERT_FALSE(IsWindowVisible(GameWindow()));
        ASSERT_TRUE(TrayIconExists(GameWindow()));
    }
    // Imitates the shell's callback, with the icon id in wParam and the mouse message in lParam.
    // It is posted because a menu opened in reply runs its own loop and would hold up a sender.
    void TrayNotify(LPARAM mouseMessage) {
        PostMessageW(GameWindow(), WM_TRAY_NOTIFY, IDI_APP, mouseMessage);
    }
    // Right button on the icon; `choice` picks from the menu.
    void OpenTrayMenu(MenuChoice& choice) {
        TrayNotify(WM_RBUTTONDOWN);
        ASSERT_TRUE(wintest::PumpUntil([&] { return choice.Chosen(); }));
        // Chosen() turns true when the keys have been posted, not when the menu has acted on them,
        // so the command that follows needs this extra time.
        wintest::PumpFor(300);
    }
};

TEST_F(GameCommandTest, ToTrayHidesTheWindowBehindAnIconOfTheRecordsOwnSize) {
    ToTray();
    // The record's numbers as the shell reads them: the size of the whole
    // narrow record of this platform, a message and an icon, and the
    // window's private tray message.
    EXPECT_EQ(Game()->m_nid.cbSize, 528u);
    EXPECT_EQ(Game()->m_nid.uID, 128u);
    // NIF_MESSAGE (1) and NIF_ICON (2) together make 3, so the record carries no tooltip text.
    EXPECT_EQ(Game()->m_nid.uFlags, 3u);
    EXPECT_EQ(Game()->m_nid.uCallbackMessage, 0x07E9u);
}

TEST_F(GameCommandTest, ToTrayWhereTheShellRefusesTheIconMinimisesInstead) {
    // An icon of this window and id already there: the shell takes no other.
    NOTIFYICONDATAA nid = {};
    nid.cbSize = sizeof nid;
    nid.hWnd = GameWindow();
    nid.uID = IDI_APP;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    ASSERT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    Click(IDC_BTN_TOTRAY);
    // Minimising goes through the window manager: its state is waited for.
    EXPECT_TRUE(wintest::PumpUntil([this] { return IsIconic(GameWindow()) != FALSE; }, 10000));
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    Shell_NotifyIconA(NIM_DELETE, &nid);
    // It comes back as any minimised window does.
    ShowWindow(GameWindow(), SW_RESTORE);
    EXPECT_TRUE(wintest::PumpUntil([this] { return !IsIconic(GameWindow()); }, 10000));
}

TEST_F(GameCommandTest, LeftButtonDownOnTheIconRestoresWithTheMaximiseFace) {
    Click(IDC_BTN_MAXRESTORE);
    ToTray();
    TrayNotify(WM_LBUTTONDOWN);
    EXPECT_TRUE(wintest::PumpUntil(
        [this] { return IsWindowVisible(GameWindow()) && !IsIconic(GameWindow()); }, 10000));
    EXPECT_FALSE(TrayIconExists(GameWindow()));
    EXPECT_TRUE(ShowsIconOnceSettled(IDC_BTN_MAXRESTORE, IDI_MAXIMIZE));
}

TEST_F(GameCommandTest, OtherMouseMessagesFromTheIconDoNothing) {
    ToTray();
    for (LPARAM message : {WM_LBUTTONUP, WM_RBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK})
        TrayNotify(message);
    wintest::PumpFor(kNothingComesMs);
    EXPECT_FALSE(IsWindowVisible(GameWindow()));
    EXPECT_TRUE(TrayIconExists(GameWindow()));
    EXPECT_EQ(FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)),
              false);
}

TEST_F(GameCommandTest, TrayMenuOffersRestoreAndExitAtThePointerAndRestores) {
    ToTray();
    // The menu opens at the pointer, so a known position gives the coordinates checked below.
    SetCursorPos(300, 200);
    MenuChoice choice(0);
    OpenTrayMenu(choice);
    EXPECT_EQ(choice.items, (std::vector<std::wstring>{kRestoreItem, L"-", kExitItem}));
    // A separator has no command of its own and reports id 0, which keeps both lists at three
    // entries.
    EXPECT_EQ(choice.ids, (std::vector<UINT>{ID_TRAY_RESTORE, 0, ID_TRAY_EXIT}));
    EXPECT_EQ(choice.place.left, 300);
    EXPECT_EQ(choice.place.top, 200);
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    EXPECT_FALSE(TrayIconExists(GameWindow()));
    SetCursorPos(0, 0);
}

TEST_F(GameCommandTest, DismissedTrayMenuLeavesTheWindowInTheTray) {
    ToTray();
    // A negative position makes the helper press Escape instead of picking an entry.
    MenuChoice choice(-1);
    OpenTrayMenu(choice);
    EXPECT_FALSE(IsWindowVisible(GameWindow()));
    EXPECT_TRUE(TrayIconExists(GameWindow()));
}

// One way of asking for the exit paired with one answer; `answer` is the id of the message box
// button to press.
struct ExitCase {
    const char* name;
    bool fromTray;
    int answer;
};

class GameExitTest : public GameCommandTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(GameExitTest, AsksAndHandsBackOnlyOnYes) {
    const ExitCase& c = GetParam();
    // Taken before anything happens, because after a yes the object is gone and only the handle
    // value can still be asked about.
    const HWND hGame = GameWindow();
    // Has to be watching before the command runs: the message box holds this thread in its own
    // loop until the other thread answers it.
    MessageBoxAnswer answer(c.answer);
    if (c.fromTray) {
        ToTray();
        // Positions count the separator: restore is 0, the line is 1 and exit is 2.
        MenuChoice choice(2);
        OpenTrayMenu(choice);
    } else {
        PostMessageW(hGame, WM_COMMAND, MAKEWPARAM(IDC_BTN_EXIT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(hGame, IDC_BTN_EXIT)));
    }
    ASSERT_TRUE(wintest::PumpUntil([&] { return answer.Answered(); }));
    wintest::PumpFor(300);

    EXPECT_TRUE(Contains(answer.texts, kExitQuestion));
    EXPECT_EQ(answer.owner, hGame);
    if (c.answer == IDYES) {
        EXPECT_EQ(launcher.returns, 1);
        EXPECT_TRUE(GameDisposed());
        EXPECT_FALSE(IsWindow(hGame));
        // Gone from the tray as well: no icon left behind for a dead window.
        EXPECT_FALSE(TrayIconExists(hGame));
    } else {
        EXPECT_EQ(launcher.returns, 0);
        EXPECT_FALSE(GameDisposed());
        // After a no everything stays as it was: asked from the button, the window is visible
        // without an icon; asked from the tray, it is hidden with one. Comparing with FALSE turns
        // the BOOL into a bool first.
        EXPECT_EQ(IsWindowVisible(hGame) != FALSE, !c.fromTray);
        EXPECT_EQ(TrayIconExists(hGame), c.fromTray);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GameExitTest,
    testing::Values(ExitCase{"ButtonYes", false, IDYES}, ExitCase{"ButtonNo", false, IDNO},
                    ExitCase{"TrayYes", true, IDYES}, ExitCase{"TrayNo", true, IDNO}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    int answer;
};

class GameCloseTest : public GameCommandTest, public testing::WithParamInterface<CloseCase> {};

// WM_CLOSE and the system menu's SC_CLOSE must both lead to the same question. CloseYes expects
// one return and a disposed game, CloseNo expects none and a window still on screen.
TEST_P(GameCloseTest, SystemCloseRunsTheExitConfirmation) {
    const CloseCase& c = GetParam();
    const HWND hGame = GameWindow();
    MessageBoxAnswer answer(c.answer);
    PostMessageW(hGame, c.message, c.wParam, 0);
    ASSERT_TRUE(wintest::PumpUntil([&] { return answer.Answered(); }));
    wintest::PumpFor(300);
    EXPECT_TRUE(Contains(answer.texts, kExitQuestion));
    EXPECT_EQ(launcher.returns, c.answer == IDYES ? 1 : 0);
    EXPECT_EQ(GameDisposed(), c.answer == IDYES);
    if (c.answer == IDNO) {
        EXPECT_TRUE(IsWindowVisible(hGame));
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, GameCloseTest,
                         testing::Values(CloseCase{"CloseNo", WM_CLOSE, 0, IDNO},
                                         CloseCase{"CloseYes", WM_CLOSE, 0, IDYES},
                                         CloseCase{"SysCloseNo", WM_SYSCOMMAND, SC_CLOSE, IDNO},
                                         CloseCase{"SysCloseYes", WM_SYSCOMMAND, SC_CLOSE, IDYES}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GameCommandTest, ConfirmedExitWithoutALauncherWindowChangesNothing) {
    // Only the tie between object and window is cut; the window itself lives on. It must be
    // attached again at the end, since the fixture destroys whatever handle the object holds.
    const HWND hLauncher = launcher.Detach(); // the launcher object without its window
    MessageBoxAnswer answer(IDYES);
    Click(IDC_BTN_EXIT);
    ASSERT_TRUE(wintest::PumpUntil([&] { return answer.Answered(); }));
    wintest::PumpFor(200);
    EXPECT_EQ(launcher.returns, 0);
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    launcher.Attach(hLauncher);
}

TEST_F(GameCommandTest, ShellRestartBringsTheTrayIconBack) {
    ToTray();
    // A restarted shell has forgotten every icon.
    Shell_NotifyIconA(NIM_DELETE, &Game()->m_nid);
    ASSERT_FALSE(TrayIconExists(GameWindow()));
    // This is the message the shell broadcasts when it creates a taskbar. Registering the same
    // name yields the same number in every process, and sending it means the handler has finished
    // before the next check.
    SendMessageW(GameWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(TrayIconExists(GameWindow()));
}

// The same broadcast with the window on screen: restoring the icon depends on being in the tray,
// not on the message alone.
TEST_F(GameCommandTest, ShellRestartAddsNoIconOutsideTheTray) {
    SendMessageW(GameWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(TrayIconExists(GameWindow()));
}

TEST_F(GameCommandTest, DeletingTheWindowInTheTrayRemovesTheIcon) {
    ToTray();
    const HWND hGame = GameWindow();
    // The destructor is called directly because the object was built in place in pages that
    // `delete` must not free. ForgetGame then keeps TearDown from destroying it a second time.
    Game()->~CGameViewDlg();
    ForgetGame();
    EXPECT_FALSE(IsWindow(hGame));
    EXPECT_FALSE(TrayIconExists(hGame));
}

} // namespace
} // namespace gametest
