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
    // Only the host's own windows take the keyboard back, never the player:
    // a click (on the host's buttons, say) gives it to whatever was
    // clicked, and a menu or box of the host's, or another program's
    // window, keeps it.
    if (!m_visible)
        return false;
    const bool held = m_embedding.PointerButtonHeld();
    // The host's windows moving and stacking for the page's full screen, or
    // the window manager's answer to a press into the view: the button held
    // then is that press's.
    if (g_get_monotonic_time() < m_keepFocusUntil && m_embedding.FocusIsAroundView() &&
        (m_keepThroughPress || !held))
        return true;
    // The host's top-level window activated after the player's click gave
    // the page the keyboard: the window manager and the host focus a
    // window they have just shown or raised in their own time, a slow
    // start's after the click. Left there, the keys would reach the page
    // only while the pointer is over it, and its input method not at all.
    return !held && m_hasKeyboard && m_embedding.FocusIsOnAHostWindow();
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
