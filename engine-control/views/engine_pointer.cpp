#include "engine_pointer.h"

#include "engine-protocol/engine_protocol.h"

#include <windowsx.h>

namespace {

int ButtonOf(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return 1;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return 2;
    default:
        return 3;
    }
}

int HeldOf(WPARAM keys) {
    int held = 0;
    held |= (keys & MK_SHIFT) ? engine::kMouseStateShift : 0;
    held |= (keys & MK_CONTROL) ? engine::kMouseStateControl : 0;
    held |= (keys & MK_LBUTTON) ? engine::kMouseStateButton1 : 0;
    held |= (keys & MK_MBUTTON) ? engine::kMouseStateButton2 : 0;
    held |= (keys & MK_RBUTTON) ? engine::kMouseStateButton3 : 0;
    return held;
}

// The kind and detail of a pointer message; false for any other message.
bool KindOf(UINT message, WPARAM wParam, EnginePointerEvent& event) {
    switch (message) {
    case WM_MOUSEMOVE:
        event.kind = "move";
        return true;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // No capture: the release of a press on the page can reach the
        // engine's own window instead of this one, and a capture left behind
        // would take the next click on any of the program's windows.
        event.kind = "down";
        event.detail = ButtonOf(message);
        return true;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        event.kind = "up";
        event.detail = ButtonOf(message);
        return true;
    case WM_MOUSEWHEEL:
        event.kind = "wheel";
        event.detail = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
        return true;
    case WM_MOUSELEAVE:
        event.kind = "leave";
        return true;
    default:
        return false;
    }
}

} // namespace

bool EnginePointer::Translate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              EnginePointerEvent& event) {
    if (!KindOf(message, wParam, event))
        return false;
    if (message == WM_MOUSEMOVE && !m_trackingLeave) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
        m_trackingLeave = TrackMouseEvent(&track) != FALSE;
    } else if (message == WM_MOUSELEAVE) {
        m_trackingLeave = false;
    }
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (message == WM_MOUSEWHEEL)
        ScreenToClient(hwnd, &point); // a wheel's point is on the screen
    event.x = point.x;
    event.y = point.y;
    event.held = HeldOf(message == WM_MOUSEWHEEL ? GET_KEYSTATE_WPARAM(wParam) : wParam);
    return true;
}
