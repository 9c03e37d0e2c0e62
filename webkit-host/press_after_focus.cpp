#include "press_after_focus.h"

namespace {

// A window that never gets the keyboard (the host's window refusing it)
// still gets its press: the page acts on it as it would have at once.
constexpr guint kGiveUpMs = 500;
// How often the page is asked again while it says it has no keyboard yet.
constexpr guint kAskAgainMs = 10;
// The keyboard comes and goes a few times as the host's window and the
// window manager hear that it moved; the press waits until it has stayed
// this long.
constexpr gint64 kSettledUs = 40 * 1000;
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
    g_signal_connect(view, "button-release-event", G_CALLBACK(&PressAfterFocus::OnPointerEvent),
                     this);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(&PressAfterFocus::OnPointerEvent),
                     this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(&PressAfterFocus::OnActiveChanged),
                     this);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(&PressAfterFocus::OnFocusIn), this);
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
    if (m_held.empty() && HasKeyboard())
        return false;
    m_held.push_back(gdk_event_copy(press));
    if (!m_giveUpTimer)
        m_giveUpTimer = g_timeout_add(kGiveUpMs, &PressAfterFocus::OnGiveUp, this);
    // A window that has the keyboard already gives it to the view at once;
    // one that does not hears of it first.
    if (gtk_window_is_active(GTK_WINDOW(m_window)) && !m_question && !m_askTimer)
        m_askTimer = g_idle_add(&PressAfterFocus::OnAskAgain, this);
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
    m_question = g_cancellable_new();
    g_object_set_data(G_OBJECT(m_question), kOwnerKey, this);
    webkit_web_view_evaluate_javascript(m_view, kQuestion, -1, kQuestionWorld, nullptr, m_question,
                                        &PressAfterFocus::OnAnswer, g_object_ref(m_question));
}

gboolean PressAfterFocus::OnPointerEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<PressAfterFocus*>(data);
    // What follows a held press waits behind it.
    if (self->m_held.empty() || self->m_replaying)
        return FALSE;
    self->m_held.push_back(gdk_event_copy(event));
    return TRUE;
}

bool PressAfterFocus::HasKeyboard() const {
    return gtk_window_is_active(GTK_WINDOW(m_window)) && gtk_widget_has_focus(GTK_WIDGET(m_view));
}

gboolean PressAfterFocus::OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<PressAfterFocus*>(data)->m_keyboardSince = g_get_monotonic_time();
    return FALSE;
}

void PressAfterFocus::OnActiveChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<PressAfterFocus*>(data);
    self->m_keyboardSince = g_get_monotonic_time();
    if (self->m_held.empty() || self->m_question || self->m_askTimer ||
        !gtk_window_is_active(GTK_WINDOW(self->m_window)))
        return;
    // The view sends the page the news of its focus once this signal has
    // run; the question goes after it.
    self->m_askTimer = g_idle_add(&PressAfterFocus::OnAskAgain, self);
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
    const bool settled =
        self->HasKeyboard() && g_get_monotonic_time() - self->m_keyboardSince >= kSettledUs;
    if (focused && settled)
        self->Release();
    else
        self->m_askTimer = g_timeout_add(kAskAgainMs, &PressAfterFocus::OnAskAgain, self);
}
