// The real X pointer of the test display, driven from a test under Wine:
// presses, moves and releases that go through the X server, the window
// manager and Wine, as a player's hand does, unlike posted messages.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

// Runs `command` with the machine's own shell, on the test display, and
// pumps this thread's messages until it has ended. Gives its exit status,
// or -1 when it could not be started or did not end in `timeoutMs`.
// The command must hold no double quotes or backslashes.
int RunNativeShell(const std::string& command, int timeoutMs = 20000);

// Moves the pointer to the screen point.
bool PointerMoveTo(POINT to);
// A left click at the screen point, pressed long enough for any window to
// see the button held.
bool PointerClick(POINT at);
// Two left clicks at the screen point, quick enough to be a double-click.
bool PointerDoubleClick(POINT at);
// Presses the left button at `from`, moves to `to` in steps, lets go there.
bool PointerDrag(POINT from, POINT to);

} // namespace wintest
