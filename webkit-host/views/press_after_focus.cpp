#include "press_after_focus.h"

namespace {

// A window that never gets the keyboard (the host's window refusing it)
// still gets its press: the page acts on it as it would have at once.
constexpr guint kGiveUpMs = 500;
// How often the page is asked again while it does not have the keyboard.
constexpr guint kAskAgainMs = 5;
// A press moves the keyboard about: the window manager gives it to the
// host's window and the view takes it back, a few milliseconds after the
// press. The press waits that long, and then for the page's word that it
// has the keyboard, asked after the keyboard last came.
constexpr gint64 kSettledUs = 12 * 1000;
constexpr char kOwnerKey[] = "press-after-focus";
// A world of the engine's own: the page's scripts never see the question.
constexpr char kQuestionWorld[] = "tk-press-after-focus";
constexpr char kQuestion[] = "document.hasFocus()";

} // namespace

PressAfterFocus::~PressAfterFocus() {
    Forget();
}

void PressAfterFocus::Watch(GtkWidget* window, WebKitWebView* view) {
    Forget();
    m_window = window;
    m_view = view;
    // The keys typed right after a click (into a text field, say) follow
    // it, as the moves and the release do.
    for (const char* signal :
         {"button-release-event", "motion-notify-event", "key-press-event", "key-release-event"})
        g_signal_connect(view, signal, G_CALLBACK(&PressAfterFocus::OnEventBehind), this);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(&PressAfterFocus::OnFocusChanged), this);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(&PressAfterFocus::OnFocusChanged), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(&PressAfterFocus::OnActiveChanged),
                     this);
}

void PressAfterFocus::Forget() {
    Stop();
    for (GdkEvent* event : m_held)
        gdk_event_free(event);
    m_held.clear();
    if (m_view)
        g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_window)
        g_signal_handlers_disconnect_by_data(m_window, this);
    m_view = nullptr;
    m_window = nullptr;
}

bool PressAfterFocus::Hold(const GdkEvent* press) {
    if (!m_view || m_replaying)
        return false;
    if (m_held.empty())
        m_pressedAt = g_get_monotonic_time();
    m_held.push_back(gdk_event_copy(press));
    if (!m_giveUpTimer)
        m_giveUpTimer = g_timeout_add(kGiveUpMs, &PressAfterFocus::OnGiveUp, this);
    if (!m_question && !m_askTimer)
        m_askTimer = g_timeout_add(kAskAgainMs, &PressAfterFocus::OnAskAgain, this);
    return true;
}

void PressAfterFocus::Stop() {
    if (m_askTimer)
        g_source_remove(m_askTimer);
    if (m_giveUpTimer)
        g_source_remove(m_giveUpTimer);
    m_askTimer = m_giveUpTimer = 0;
    if (m_question) {
        g_object_set_data(G_OBJECT(m_question), kOwnerKey, nullptr);
        g_cancellable_cancel(m_question);
        g_object_unref(m_question);
        m_question = nullptr;
    }
}

void PressAfterFocus::Release() {
    Stop();
    std::vector<GdkEvent*> held;
    held.swap(m_held);
    m_replaying = true;
    for (GdkEvent* event : held) {
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    m_replaying = false;
}

void PressAfterFocus::AskThePage() {
    m_askedAt = g_get_monotonic_time();
    m_question = g_cancellable_new();
    g_object_set_data(G_OBJECT(m_question), kOwnerKey, this);
    webkit_web_view_evaluate_javascript(m_view, kQuestion, -1, kQuestionWorld, nullptr, m_question,
                                        &PressAfterFocus::OnAnswer, g_object_ref(m_question));
}

bool PressAfterFocus::IsSettled() const {
    const gint64 now = g_get_monotonic_time();
    return gtk_window_is_active(GTK_WINDOW(m_window)) && gtk_widget_has_focus(GTK_WIDGET(m_view)) &&
           m_askedAt > m_keyboardSince && now - m_pressedAt >= kSettledUs &&
           now - m_keyboardSince >= kSettledUs;
}

gboolean PressAfterFocus::OnEventBehind(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<PressAfterFocus*>(data);
    // What follows a held press waits behind it, in its order.
    if (self->m_held.empty() || self->m_replaying)
        return FALSE;
    self->m_held.push_back(gdk_event_copy(event));
    return TRUE;
}

gboolean PressAfterFocus::OnFocusChanged(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<PressAfterFocus*>(data)->m_keyboardSince = g_get_monotonic_time();
    return FALSE;
}

void PressAfterFocus::OnActiveChanged(GObject*, GParamSpec*, gpointer data) {
    static_cast<PressAfterFocus*>(data)->m_keyboardSince = g_get_monotonic_time();
}

gboolean PressAfterFocus::OnAskAgain(gpointer data) {
    auto* self = static_cast<PressAfterFocus*>(data);
    self->m_askTimer = 0;
    self->AskThePage();
    return G_SOURCE_REMOVE;
}

gboolean PressAfterFocus::OnGiveUp(gpointer data) {
    auto* self = static_cast<PressAfterFocus*>(data);
    self->m_giveUpTimer = 0;
    self->Release();
    return G_SOURCE_REMOVE;
}

void PressAfterFocus::OnAnswer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* question = static_cast<GCancellable*>(data);
    auto* self = static_cast<PressAfterFocus*>(g_object_get_data(G_OBJECT(question), kOwnerKey));
    JSCValue* answer =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    const bool focused = answer && jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
    if (answer)
        g_object_unref(answer);
    g_object_unref(question);
    if (!self)
        return;
    g_object_set_data(G_OBJECT(self->m_question), kOwnerKey, nullptr);
    g_object_unref(self->m_question);
    self->m_question = nullptr;
    if (focused && self->IsSettled())
        self->Release();
    else
        self->m_askTimer = g_timeout_add(kAskAgainMs, &PressAfterFocus::OnAskAgain, self);
}
