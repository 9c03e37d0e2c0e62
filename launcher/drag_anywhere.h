// Hit-test handling shared by the launcher and the game window: a frameless
// window is dragged by pressing the left button anywhere on its surface.
#pragma once

#include "framework/wnd.h"

// Switches full-window dragging on, runs the system's move loop for the
// window while the left button is held, and returns the default hit-test
// result so that the client area keeps its ordinary mouse behaviour.
LRESULT DragWindowFromHitTest(CWnd& wnd, CPoint screenPoint);
