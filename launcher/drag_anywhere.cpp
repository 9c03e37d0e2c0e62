#include "drag_anywhere.h"

LRESULT DragWindowFromHitTest(CWnd& wnd, CPoint screenPoint) {
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    // The move loop returns when the button is released, or at once when it
    // is not held.
    wnd.SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    wnd.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screenPoint.x, screenPoint.y));
    return wnd.Default();
}
