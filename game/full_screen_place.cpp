/*
 * Saves the window's rectangle, stretches the window over its monitor as topmost, and later
 * restores the rectangle.
 */
#include "full_screen_place.h"

void CFullScreenPlace::Enter(HWND hWnd) {
    if (m_active)
        return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    // If either query fails, the state stays inactive and the window untouched.
    if (!GetWindowRect(hWnd, &m_before) ||
        !GetMonitorInfoA(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    // Set before SetWindowPos, which sends WM_SIZE at once to handlers that ask IsActive.
    m_active = true;
    const RECT& screen = monitor.rcMonitor;
    SetWindowPos(hWnd, HWND_TOPMOST, screen.left, screen.top, screen.right - screen.left,
                 screen.bottom - screen.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void CFullScreenPlace::Leave(HWND hWnd) {
    if (!m_active)
        return;
    m_active = false;
    SetWindowPos(hWnd, HWND_NOTOPMOST, m_before.left, m_before.top, m_before.right - m_before.left,
                 m_before.bottom - m_before.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}
