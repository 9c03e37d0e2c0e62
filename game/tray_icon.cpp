/*
 * Keeps a tray icon in step with its window: Add fills the record that later shell calls reuse,
 * and m_bShown decides whether a restarted shell gets the icon again and whether teardown must
 * delete it.
 */
#include "game/tray_icon.h"

namespace {

// The shell sends this to every top-level window when it (re)starts; its
// tray is empty then.
UINT TaskbarCreatedMessage() {
    // The system returns one number per string for the whole session, so asking once is enough.
    static const UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

} // namespace

CTrayIcon::CTrayIcon() : m_nid() {}

CTrayIcon::~CTrayIcon() {
    Remove();
}

bool CTrayIcon::Add(HWND hWnd, UINT nId, UINT nCallbackMessage, HICON hIcon) {
    m_nid.cbSize = sizeof(NOTIFYICONDATAA);
    m_nid.hWnd = hWnd;
    m_nid.uID = nId;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON;
    m_nid.uCallbackMessage = nCallbackMessage;
    m_nid.hIcon = hIcon;
    m_bShown = Shell_NotifyIconA(NIM_ADD, &m_nid) != FALSE;
    return m_bShown;
}

void CTrayIcon::Delete() {
    Shell_NotifyIconA(NIM_DELETE, &m_nid);
    // Cleared so that the destructor, running after WM_DESTROY, does not delete a second time.
    m_bShown = false;
}

void CTrayIcon::Remove() {
    if (m_bShown)
        Delete();
}

void CTrayIcon::OnWindowMessage(UINT message) {
    if (message == TaskbarCreatedMessage() && m_bShown)
        Shell_NotifyIconA(NIM_ADD, &m_nid);
    else if (message == WM_DESTROY)
        Remove();
}
