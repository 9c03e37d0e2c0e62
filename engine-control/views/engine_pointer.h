// The view window's pointer messages as the engine's pointer events: the
// window system holds the pointer for a window that covers the whole
// screen, so the engine's own window sees no pointer events then, and the
// view window gets them instead.
#pragma once

#include <windows.h>

// One pointer event for the page, as the engine's mouse command carries it.
struct EnginePointerEvent {
    const char* kind = "move"; // move, down, up, wheel, leave
    int x = 0;                 // in the view window's client pixels
    int y = 0;
    int detail = 0; // the button (1 left, 2 middle, 3 right) or the wheel's turn
    int held = 0;   // engine::kMouseState* bits
};

class EnginePointer {
public:
    // The event for a pointer message of `hwnd`; false for any other
    // message. Asks for the window's leave once the pointer is in it.
    bool Translate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                   EnginePointerEvent& event);

private:
    bool m_trackingLeave = false;
};
