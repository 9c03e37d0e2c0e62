// For a window whose own painting covers its whole client area (the
// launcher's skin, a browser control): the one WM_ERASEBKGND handler they
// share, which erases nothing, since erasing first would only flash.
#pragma once

#include <windows.h>

class CDC;

class CNoBackgroundErase {
protected:
    // Draws nothing and says the background is done.
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
};
