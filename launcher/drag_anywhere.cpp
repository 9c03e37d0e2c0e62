#include "drag_anywhere.h"

namespace {

// Whether this thread has seen the left button go down and not yet up. The
// move is started only then: where a window manager moves the windows,
// asking for a move makes it hold the window to the pointer until the next
// click, with the button held or not, so a hit test of a mere hover, or one
// after the button was let go, must not ask.
bool LeftButtonHeld() {
    // The thread's own state, as its button messages left it (the buttons
    // already swapped where the user swapped them).
    return (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
}

// The move loop pumps messages itself, and looks again at the very press
// that started it: a hit test inside it must not start a move of its own,
// or every look nests one more loop for as long as the button is held.
bool s_bMoving = false;

} // namespace

LRESULT DragWindowFromHitTest(CWnd& wnd, CPoint screenPoint) {
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    // A maximised window stays where it is, as it would on Windows: asked to
    // move, the window manager would drop its maximised state but keep its
    // size, and the window could no longer be restored.
    if (s_bMoving || !LeftButtonHeld() || wnd.IsZoomed())
        return wnd.Default();
    s_bMoving = true;
    // The move loop returns when the button is released.
    wnd.SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    if (LeftButtonHeld())
        wnd.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screenPoint.x, screenPoint.y));
    s_bMoving = false;
    return wnd.Default();
}
