// The game window's icon in the system tray, which stands in for the window
// while it is hidden there.
#pragma once

#include <windows.h>

#include <shellapi.h>

class CTrayIcon {
public:
    CTrayIcon();
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Fills the record for `hWnd`'s icon `nId`, which sends `nCallbackMessage`
    // with the mouse message over it, and asks the shell to show it. False
    // when the shell refuses it; nothing is shown then.
    bool Add(HWND hWnd, UINT nId, UINT nCallbackMessage, HICON hIcon);
    // Asks the shell to take the icon away, shown or not.
    void Delete();
    // Takes the icon away if it is shown.
    void Remove();
    // Every message of the window: a shell that starts again has an empty
    // tray, and the icon shown before is put back; a window that goes takes
    // its icon with it.
    void OnWindowMessage(UINT message);
    bool IsShown() const { return m_bShown; }

    // The record as the shell reads it; the other fields stay zero.
    NOTIFYICONDATAA m_nid;

private:
    bool m_bShown = false;
};
