#include "drag_anywhere.h"

#include <windowsx.h>

namespace {

// The window moves itself while it holds the capture, rather than handing
// the drag to the system's move loop: where a window manager runs that
// loop, it grabs the pointer from the very press, swallows the press that
// follows, and no double-click ever reaches the window.
struct Drag {
    // The window being dragged, or none. A thread has one pointer, so at
    // most one of its windows is dragged at a time.
    HWND hwnd = nullptr;
    // Where the pointer was pressed, in screen coordinates.
    POINT press = {};
    // Where the window's top left corner was then.
    POINT origin = {};
};

Drag s_drag;

// Where the pointer was for the message being handled, in screen
// coordinates: unlike the message's client coordinates, these do not shift
// as the window moves under the pointer.
POINT MessagePoint() {
    const DWORD pos = GetMessagePos();
    return {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
}

void StartDrag(HWND hwnd) {
    // A maximised window stays where it is, as it would with a caption; a
    // minimised one shows no surface to press.
    if (s_drag.hwnd || IsZoomed(hwnd) || IsIconic(hwnd))
        return;
    RECT window = {};
    GetWindowRect(hwnd, &window);
    s_drag = {hwnd, MessagePoint(), {window.left, window.top}};
    // The moves and the release come here wherever the pointer goes, over
    // the window's children and off the window alike.
    SetCapture(hwnd);
}

// Puts the window where the pointer has taken it since the press: the
// pointer keeps its place on the window exactly.
void FollowPointer() {
    // A double-click that maximised the window ends its drag there.
    if (IsZoomed(s_drag.hwnd))
        return;
    const POINT pointer = MessagePoint();
    const POINT place = {s_drag.origin.x + pointer.x - s_drag.press.x,
                         s_drag.origin.y + pointer.y - s_drag.press.y};
    RECT window = {};
    GetWindowRect(s_drag.hwnd, &window);
    if (window.left == place.x && window.top == place.y)
        return;
    SetWindowPos(s_drag.hwnd, nullptr, place.x, place.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void EndDrag() {
    const HWND hwnd = s_drag.hwnd;
    // Cleared first: releasing the capture comes back here.
    s_drag.hwnd = nullptr;
    if (GetCapture() == hwnd)
        ReleaseCapture();
}

} // namespace

LRESULT DragAnywhereHitTest(CWnd& wnd) {
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    return wnd.Default();
}

void DragAnywhereMouseMessage(CWnd& wnd, UINT message) {
    const HWND hwnd = wnd.GetSafeHwnd();
    switch (message) {
    case WM_LBUTTONDOWN:
    // The second press of a double-click drags as well, unless what the
    // window does with the double-click maximises it.
    case WM_LBUTTONDBLCLK:
        StartDrag(hwnd);
        break;
    case WM_MOUSEMOVE:
        if (s_drag.hwnd == hwnd)
            FollowPointer();
        break;
    case WM_LBUTTONUP:
        if (s_drag.hwnd == hwnd) {
            // The release is where the window comes to rest, whatever the
            // moves before it said.
            FollowPointer();
            EndDrag();
        }
        break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
    case WM_DESTROY:
        // Whoever took the capture, or went away, the drag is over.
        if (s_drag.hwnd == hwnd)
            EndDrag();
        break;
    default:
        break;
    }
}
