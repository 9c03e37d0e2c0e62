#include "x_embedding.h"

#include <gdk/gdkx.h>

void XEmbedding::Embed(GtkWidget* window, Window parent, int x, int y) {
    gtk_widget_realize(window);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    m_display = GDK_WINDOW_XDISPLAY(gdkWindow);
    m_self = GDK_WINDOW_XID(gdkWindow);
    m_parent = parent;
    // The view hears when the keyboard leaves it.
    XWindowAttributes attributes = {};
    XGetWindowAttributes(m_display, m_self, &attributes);
    XSelectInput(m_display, m_self, attributes.your_event_mask | FocusChangeMask);
    XReparentWindow(m_display, m_self, m_parent, x, y);
    XSync(m_display, False);
}

void XEmbedding::MoveResize(int x, int y, int width, int height) {
    XMoveResizeWindow(m_display, m_self, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XFlush(m_display);
}

void XEmbedding::Leave() {
    XReparentWindow(m_display, m_self, DefaultRootWindow(m_display), 0, 0);
    XSync(m_display, False);
}

void XEmbedding::TakeFocus() {
    // A window being unmapped with the host's is not viewable, and the X
    // server refuses it the focus with an error that would end the engine.
    GdkDisplay* display = gdk_x11_lookup_xdisplay(m_display);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(m_display, m_self, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
}

void XEmbedding::GiveBackFocus() {
    if (HasFocus())
        XSetInputFocus(m_display, m_parent, RevertToParent, CurrentTime);
}

Window XEmbedding::FocusWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

bool XEmbedding::HasFocus() const {
    return m_self && FocusWindow() == m_self;
}

bool XEmbedding::FocusIsAroundView() const {
    if (!m_self)
        return false;
    const Window focus = FocusWindow();
    Window window = m_self;
    while (window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == focus)
            return true;
        window = parent == root ? 0 : parent;
    }
    return false;
}

bool XEmbedding::FocusIsOnAHostWindow() const {
    return m_display && FocusWindow() != DefaultRootWindow(m_display) && FocusIsAroundView();
}

bool XEmbedding::PointerButtonHeld() const {
    if (!m_self)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, m_self, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}
