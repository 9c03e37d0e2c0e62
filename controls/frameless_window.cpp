/*
 * Adjusts a window's style bits, loads icons from the program's resources and draws one by hand
 * for a minimised window; callers carry the icon handle between these steps.
 */
#include "controls/frameless_window.h"

#include "framework/gdi.h"

void TakeOffCaption(CWnd& wnd, DWORD alsoRemoved) {
    const HWND hwnd = wnd.GetSafeHwnd();
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    SetWindowLongA(hwnd, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION | alsoRemoved));
    // Added after the removal, so both bits end up set even if alsoRemoved named them.
    wnd.ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX, 0);
}

HICON LoadWindowIcon(UINT id) {
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
}

HICON LoadIconImage(UINT id) {
    // Without LR_SHARED each call makes a new icon, which its owner has to destroy.
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id),
                                         IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

void SetWindowIcons(CWnd& wnd, HICON icon) {
    wnd.SetIcon(icon, TRUE);
    wnd.SetIcon(icon, FALSE);
}

void PaintMinimizedIcon(CWnd& wnd, HICON icon) {
    // Beginning the paint validates the update region; otherwise WM_PAINT would keep coming.
    CPaintDC dc(&wnd);
    wnd.SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect client;
    wnd.GetClientRect(&client);
    const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, icon);
}
