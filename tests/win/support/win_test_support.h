// Helpers of the Windows tests: pumping messages, waiting for conditions,
// reading back pixels of real windows, choosing the views' browser control.
#pragma once

#include "framework/html_view.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Dispatches every queued message of this thread (through the framework's
// pre-translation, as the program's loop does).
void PumpMessages();
// Pumps messages until `done` holds or `timeoutMs` passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Pumps messages for a while, letting the window manager and Wine settle.
void PumpFor(int milliseconds);

// Whether two colours differ by less than `tolerance` in each channel.
bool Near(COLORREF a, COLORREF b, int tolerance = 48);
// The colour of a pixel of the screen as it is now.
COLORREF ScreenPixel(int x, int y);
// The colour of a pixel of a window's client area, read from the screen.
COLORREF ClientPixel(HWND hWnd, int x, int y);

// The pixels of an icon's colour image as top-down BGRA, at its own size.
std::vector<DWORD> IconPixels(HICON icon, int width, int height);

// Runs `action` from inside whatever loop pumps this thread next (a modal
// loop included), through a posted message to a message-only window.
void RunInLoop(std::function<void()> action);

// Has xdotool drive the test display's real X pointer with `commands`
// (xdotool's own chained command line). Wine hands back no handle of a
// native program, so this returns once it has started; wait for its
// effects, as WaitForPointerAt does for the pointer's place.
bool RunXdotool(const std::string& commands);
// Pumps messages until the pointer is at (x, y) in screen coordinates.
bool WaitForPointerAt(int x, int y, int timeoutMs = 5000);

// Full path of the directory holding the running test executable.
std::wstring ExecutableDirectory();
// The value of one of this process's environment variables; empty when it
// is not set.
std::string EnvironmentValue(const char* name);

// While it lives, views are made with `factory`.
class ScopedBrowserFactory {
public:
    explicit ScopedBrowserFactory(BrowserControlFactory factory)
        : m_previous(SetBrowserControlFactory(factory)) {}
    ~ScopedBrowserFactory() { SetBrowserControlFactory(m_previous); }
    ScopedBrowserFactory(const ScopedBrowserFactory&) = delete;
    ScopedBrowserFactory& operator=(const ScopedBrowserFactory&) = delete;

private:
    BrowserControlFactory m_previous;
};

} // namespace wintest
