// The keyboard between the view and the host's window: who has it, and
// when the view takes it back.
#include "embedded_view.h"

namespace {

// How long after the page takes the whole screen or gives it back the view
// keeps the keyboard it had, while the host's window is moved and raised.
constexpr gint64 kKeepFocusUs = 1500 * 1000;
// And after a press into the view: the window manager gives the host's
// window the keyboard on every click, now and then after the view took it.
constexpr gint64 kKeepFocusAfterPressUs = 500 * 1000;

} // namespace

void EmbeddedView::TakeFocus() {
    if (!m_embedding.IsEmbedded())
        return;
    m_hasKeyboard = true;
    m_embedding.TakeFocus();
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void EmbeddedView::GiveBackFocus() {
    m_hasKeyboard = false;
    // The host asks for the keyboard: nothing of the page's keeps it.
    m_keepFocusUntil = 0;
    m_keepThroughPress = false;
    m_embedding.GiveBackFocus();
}

void EmbeddedView::OnFullScreen(bool full) {
    if (m_embedding.HasFocus()) {
        m_keepFocusUntil = g_get_monotonic_time() + kKeepFocusUs;
        m_keepThroughPress = false;
    }
    Tell("fullscreen", {full ? "1" : "0"});
}

bool EmbeddedView::KeepsFocus() const {
    // Only the host's own windows moving and stacking take the keyboard
    // back, never the player: a click (on the host's buttons, say) gives
    // it to whatever was clicked, and a menu or box of the host's keeps it.
    // The button held after a press into the view is that press's.
    return g_get_monotonic_time() < m_keepFocusUntil && m_embedding.FocusIsAroundView() &&
           (m_keepThroughPress || !m_embedding.PointerButtonHeld());
}

gboolean EmbeddedView::OnButtonPress(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    self->m_gestureUnspent = true;
    if (!self->m_pressAfterFocus.IsReplaying()) {
        self->m_keepFocusUntil = g_get_monotonic_time() + kKeepFocusAfterPressUs;
        self->m_keepThroughPress = true;
    }
    const bool held = self->m_pressAfterFocus.Hold(event);
    self->TakeFocus();
    return held;
}

gboolean EmbeddedView::OnKeyPress(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<EmbeddedView*>(data)->m_gestureUnspent = true;
    return FALSE;
}

GdkFilterReturn EmbeddedView::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    const int type = static_cast<XEvent*>(xevent)->type;
    // The page is not redrawn for an Expose of the window by itself.
    if (type == Expose)
        gtk_widget_queue_draw(self->m_window);
    // Not the focus's moves for a grab (the pointer's capture, a menu's).
    else if (type == FocusOut && static_cast<XEvent*>(xevent)->xfocus.mode == NotifyNormal &&
             self->KeepsFocus())
        self->TakeFocus();
    return GDK_FILTER_CONTINUE;
}
