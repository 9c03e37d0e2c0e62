// A view's GTK window as a child of a foreign X window (the Wine window of
// the browser control's top-level), and the keyboard focus between the two.
#pragma once

#include <X11/Xlib.h>
#include <gtk/gtk.h>

class XEmbedding {
public:
    bool IsEmbedded() const { return m_self != 0; }
    // Moves `window`, realised here, into `parent` at `x`, `y`. Into the
    // host's window before it is ever mapped, so that no window manager
    // takes it for a top-level window of its own.
    void Embed(GtkWidget* window, Window parent, int x, int y);
    void MoveResize(int x, int y, int width, int height);
    // Out of the host's window onto the root: a window destroyed inside
    // another program's window leaves nothing of it on the screen until
    // that program repaints.
    void Leave();
    // The window went with the host's window: there is nothing to embed.
    void Forget() { m_self = 0; }

    // Keys go to the X window that has the input focus; the host's window
    // would keep it, and the page would never see the player's typing.
    // Harmless when the window cannot take it (it is not viewable).
    void TakeFocus();
    // Gives the focus back to the host's window when the view has it.
    void GiveBackFocus();
    bool HasFocus() const;
    // The focus is on the host's window or one around it, not on a window
    // of its own such as a menu or a message box.
    bool FocusIsAroundView() const;
    // The same, the screen's root window not counted: the focus is on a
    // window of the host's.
    bool FocusIsOnAHostWindow() const;
    // A pointer button is down: a click is under way somewhere.
    bool PointerButtonHeld() const;

private:
    // The window that has the keyboard.
    Window FocusWindow() const;

    Display* m_display = nullptr;
    Window m_parent = 0;
    Window m_self = 0;
};
