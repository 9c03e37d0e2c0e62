// The view's life: its window, the web view it shows (its own, or a
// fresh one beside a neighbour's renderer once released), and its events.
#include "embedded_view.h"

#include "context_menu_filter.h"
#include "undo_keys.h"
#include "view_sound.h"

#include <utility>

EmbeddedView::EmbeddedView(ControlChannel& channel, long long id, WebKitWebContext* context,
                           WebKitWebView* warmed, std::function<void()> onCommitted,
                           std::unique_ptr<PortalPreload> preload)
    : m_channel(channel), m_id(std::to_string(id)), m_onCommitted(std::move(onCommitted)),
      m_preload(std::move(preload)) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(m_window), m_width, m_height);

    // The window may be destroyed from outside: with the host's window it
    // lives in.
    g_signal_connect(m_window, "destroy", G_CALLBACK(&EmbeddedView::OnWindowDestroyed), this);

    AttachView(warmed ? warmed : NewSoundingView(context));
    if (warmed)
        g_object_unref(warmed); // the window holds it now
}

EmbeddedView::~EmbeddedView() {
    m_preload.reset();
    m_gate.Close();
    m_frames.reset();
    m_fullScreen.reset();
    if (m_redrawTimer)
        g_source_remove(m_redrawTimer);
    m_watchdog.Stop();
    if (!m_window)
        return;
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    m_pressAfterFocus.Forget();
    GiveBackFocus();
    // Out of the host's window first.
    if (m_embedding.IsEmbedded()) {
        gtk_widget_hide(m_window);
        m_embedding.Leave();
    }
    gtk_widget_destroy(m_window);
}

void EmbeddedView::AttachView(WebKitWebView* view) {
    m_view = view;
    m_watchdog.Watch(m_view);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    // No graphics hardware is assumed: the page is drawn in software into
    // the window, where the host's X server can show it.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_widget_add_events(GTK_WIDGET(m_view), GDK_BUTTON_PRESS_MASK);
    m_pressAfterFocus.Watch(m_window, m_view);

    m_frames =
        std::make_unique<FrameReports>(m_view, [this](const char* verb, const std::string& url) {
            if (IsCarriable(url.c_str()))
                Tell(verb, {url});
        });
    m_fullScreen =
        std::make_unique<PageFullScreen>(m_view, [this](bool full) { OnFullScreen(full); });
    if (m_fullScreenAllowed)
        m_fullScreen->Allow(true);
    if (m_muted)
        MuteView(m_view, true);
    m_scrollBarsHidden = false;
    ApplyHostFlags(m_hostFlags);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&EmbeddedView::OnLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&EmbeddedView::OnLoadFailed), this);
    g_signal_connect(m_view, "mouse-target-changed",
                     G_CALLBACK(&EmbeddedView::OnMouseTargetChanged), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&EmbeddedView::OnDecidePolicy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(&EmbeddedView::OnCreate), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(&EmbeddedView::OnScriptDialog), this);
    g_signal_connect_after(m_view, "draw", G_CALLBACK(&EmbeddedView::OnDrawn), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(&EmbeddedView::OnButtonPress), this);
    g_signal_connect(m_view, "key-press-event", G_CALLBACK(&EmbeddedView::OnKeyPress), this);
    g_signal_connect(m_view, "web-process-terminated",
                     G_CALLBACK(&EmbeddedView::OnWebProcessTerminated), this);
    FilterContextMenus(m_view);
    HandleUndoKeys(m_view);
}

void EmbeddedView::DetachView() {
    m_preload.reset();
    m_gate.Close();
    m_frames.reset();
    m_fullScreen.reset();
    m_watchdog.Stop();
    m_watchdog.Watch(nullptr);
    m_pressAfterFocus.Forget();
    // Nothing the view does from here on is the control's business: not
    // its load ending, not its renderer ending.
    g_signal_handlers_disconnect_by_data(m_view, this);
    // The window held the only reference: the page closes with the view,
    // and its renderer with its last page.
    gtk_widget_destroy(GTK_WIDGET(m_view));
    m_view = nullptr;
}

void EmbeddedView::Release(WebKitWebView* neighbour) {
    if (!m_window || m_released)
        return;
    GiveBackFocus();
    m_paintPending = false;
    m_committedTold = false;
    m_loadFailed = false;
    m_gestureUnspent = false;
    m_hoveredLink.clear();
    DetachView();
    AttachView(NewSoundingViewBeside(neighbour));
    m_released = true;
    ApplyVisibility();
}

WebKitWebView* EmbeddedView::PageView() const {
    return m_released ? nullptr : m_view;
}

void EmbeddedView::Tell(const char* verb, std::initializer_list<std::string_view> args) {
    engine::Message message{verb, {m_id}};
    for (const std::string_view arg : args)
        message.args.emplace_back(arg);
    m_channel.Send(message);
}

void EmbeddedView::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
    static_cast<EmbeddedView*>(data)->m_watchdog.OnRendererEnded(reason);
}

void EmbeddedView::OnWindowDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_redrawTimer)
        g_source_remove(self->m_redrawTimer);
    self->m_redrawTimer = 0;
    self->m_watchdog.Stop();
    self->m_watchdog.Watch(nullptr);
    self->m_pressAfterFocus.Forget();
    self->m_window = nullptr;
    self->m_view = nullptr;
    self->m_embedding.Forget();
}
