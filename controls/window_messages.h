// Private messages between the system's windows, and the name they share.
// Kept below both windows, in one table, so that neither needs the other's
// header to speak to it and no two messages get the same number.
#pragma once

#include <windows.h>

// Game window to launcher: the player has left the game.
constexpr UINT WM_RETURN_TO_LAUNCHER = WM_USER + 1000;
// Tray icon to game window: a mouse message happened over the icon.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1001;
// Game view to game window: the page took the whole screen (wParam TRUE)
// or gave it back (FALSE).
constexpr UINT WM_PAGE_FULL_SCREEN = WM_USER + 1002;

// The window title of both windows, the name of the start-up event and of
// the desktop shortcut.
constexpr const char kTitleText[] = "TavemoKelvarn";
