// The keyboard between the view and the host's window: who has it, and
// when the view takes it back.
#include "embedded_view.h"

namespace {

// How long after the page takes the whole screen or gives it back the view
// keeps the keyboard it had, while the host's window is moved and raised.
constexpr gint64 kKeepFocusUs = 1500 * 1000;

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
    m_embedding.GiveBackFocus();
}

void EmbeddedView::OnFullScreen(bool full) {
    if (m_embedding.HasFocus())
        m_keepFocusUntil = g_get_monotonic_time() + kKeepFocusUs;
    Tell("fullscreen", {full ? "1" : "0"});
}

bool EmbeddedView::KeepsFocus() const {
    // Only the host's own windows moving and stacking take the keyboard
    // back, never the player: a click (on the host's buttons, say) gives
    // it to whatever was clicked, and a menu or box of the host's keeps it.
    return g_get_monotonic_time() < m_keepFocusUntil && m_embedding.FocusIsAroundView() &&
           !m_embedding.PointerButtonHeld();
}

gboolean EmbeddedView::OnButtonPress(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    self->m_gestureUnspent = true;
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
    else if (type == FocusOut && self->KeepsFocus())
        self->TakeFocus();
    return GDK_FILTER_CONTINUE;
}
