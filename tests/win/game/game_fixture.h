// The game window as the launcher makes it, against a double of the browser
// control, with a stand-in launcher whose window records the hand-back and
// disposes of the game window inside it, as the real launcher does.
#pragma once

#include "framework/gdi.h"
#include "game/game_view_dlg.h"
#include "launcher/launcher_dlg.h"
#include "tests/win/support/fake_browser_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace gametest {

constexpr char kGameUrl[] = "http://127.0.0.1:18080/game?server_id=7";
// How long a test watches for a change that must not come: what the window
// manager does (maximise, restore, show) comes well within it.
constexpr int kNothingComesMs = 2000;

// A launcher object that is never run: its window is a plain one that counts
// the hand-back and, inside it, destroys the game window object and
// overwrites its memory, so that any use of it after the send shows.
class StandInLauncher : public CLauncherDlg {
public:
    StandInLauncher();
    ~StandInLauncher() override;

    int returns = 0;
    // Whether the game window was still visible when the hand-back came.
    bool gameVisibleAtReturn = false;
};

class GameWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game window while it lives; null once the launcher disposed of it.
    static CGameViewDlg* Game();
    HWND GameWindow() const { return m_hGame; }
    // Whether the hand-back destroyed the game window object.
    static bool GameDisposed();
    // The test destroyed the game window object itself.
    static void ForgetGame();

    void Click(int id);
    // Whether button `id` shows icon `iconId` (its opaque pixels) on screen.
    bool ShowsIcon(int id, UINT iconId);
    // The same, once the window manager and the repaint have caught up.
    bool ShowsIconOnceSettled(int id, UINT iconId);
    CRect ChildRect(int id) const;

    wintest::FakeBrowserControl control;
    wintest::ScopedBrowserControl scope{control};
    StandInLauncher launcher;

private:
    HWND m_hGame = nullptr;
};

// Whether the shell holds the game window's tray icon.
bool TrayIconExists(HWND hGame);

// Answers the next message box captioned "提示" from a helper thread.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(int answer);
    ~MessageBoxAnswer();
    MessageBoxAnswer(const MessageBoxAnswer&) = delete;
    MessageBoxAnswer& operator=(const MessageBoxAnswer&) = delete;

    // After the box was answered: its texts and its owner.
    bool Answered();
    std::vector<std::wstring> texts;
    HWND owner = nullptr;

private:
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Chooses item `position` of the next popup menu (or dismisses it when -1)
// from a helper thread, with the keyboard.
class MenuChoice {
public:
    explicit MenuChoice(int position);
    ~MenuChoice();
    MenuChoice(const MenuChoice&) = delete;
    MenuChoice& operator=(const MenuChoice&) = delete;

    bool Chosen();
    std::vector<std::wstring> items; // texts, "-" for a separator
    std::vector<UINT> ids;
    RECT place = {};

private:
    std::atomic<bool> m_chosen{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace gametest
