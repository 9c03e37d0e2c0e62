// Dragging shared by the launcher and the game window: a frameless window
// is dragged by pressing the left button anywhere on its own surface.
#pragma once

#include "framework/wnd.h"

// The hit test of such a window: switches full-window dragging on (the
// system's keyboard move still runs the system's move loop) and gives the
// default result, so that the surface keeps its ordinary mouse messages,
// which carry the drag.
LRESULT DragAnywhereHitTest(CWnd& wnd);

// Every message of the window, before its own handling. A press on the
// surface starts a drag; while the button is held the window follows the
// pointer, and it stays where the button is let go. The message is handled
// as usual afterwards.
void DragAnywhereMouseMessage(CWnd& wnd, UINT message);
