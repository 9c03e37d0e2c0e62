// The game window while its page has the whole screen: where the window was
// before, and how it covers the screen meanwhile.
#pragma once

#include <windows.h>

class CFullScreenPlace {
public:
    bool IsActive() const { return m_active; }
    // Remembers where `hWnd` is and makes it cover the whole of its
    // monitor, above every other window, the taskbar included.
    void Enter(HWND hWnd);
    // Puts `hWnd` back exactly where it was: place, size and, as the
    // window never left it, normal or maximised.
    void Leave(HWND hWnd);

private:
    RECT m_before = {};
    bool m_active = false;
};
