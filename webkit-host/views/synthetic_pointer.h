// Pointer events the host's window system took for a view, played to the
// view's widget as if the X server had sent them: the window system holds
// the pointer while its window covers the whole screen, and the view's own
// window sees no pointer events then.
#pragma once

#include <gtk/gtk.h>

#include <string>

class SyntheticPointer {
public:
    // Plays the control's pointer event `kind` (move, down, up, wheel,
    // leave) at `x`, `y` in `widget`, with the button or wheel turn
    // `detail` and the held keys and buttons `held` (kMouseState* bits).
    // The pointer enters the widget before its first event there.
    void Play(GtkWidget* widget, const std::string& kind, int x, int y, int detail, int held);

private:
    bool m_pointerInside = false;
};
