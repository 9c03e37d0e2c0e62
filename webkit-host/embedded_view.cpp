#include "embedded_view.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <cstring>

namespace {

// The host's presentation flag that asks for no scroll bars.
constexpr long long kHostFlagNoScrollBars = 0x8;

// Wine repaints its window after a resize, over the view; a redraw a little
// later puts the page back on top.
constexpr guint kRedrawDelayMs = 120;

// The least time between two loads of a page after its renderer died.
constexpr gint64 kRecoveryIntervalUs = 5 * G_USEC_PER_SEC;

const char kNoScrollBarsSheet[] = "::-webkit-scrollbar { display: none !important; }";

// How often, and for how long after a navigation, the view looks whether
// its renderer took the load; and how many dialogs since the last
// navigation mark a page whose script holds its renderer.
constexpr guint kLoadWatchPeriodMs = 500;
constexpr gint64 kLoadWatchLimitUs = 30 * G_USEC_PER_SEC;
constexpr int kDialogsOfAStuckPage = 20;

// A failure's reason is for a log line, not a page's essay.
constexpr std::size_t kMaxReasonLength = 1024;

// Whether a URL fits in an event whole. No server's address is anywhere
// near as long; a page that makes one up is not followed.
bool IsCarriable(const char* uri) {
    return !uri || std::strlen(uri) <= engine::kMaxTextLength;
}

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string_view Cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

const char* RequestUri(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

} // namespace

EmbeddedView::EmbeddedView(ControlChannel& channel, long long id, WebKitWebContext* context,
                           WebKitWebView* warmed)
    : m_channel(channel), m_id(std::to_string(id)) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(m_window), m_width, m_height);

    // The window may be destroyed from outside: with the host's window it
    // lives in.
    g_signal_connect(m_window, "destroy", G_CALLBACK(&EmbeddedView::OnWindowDestroyed), this);

    m_view = warmed ? warmed : WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    // No graphics hardware is assumed: the page is drawn in software into
    // the window, where the host's X server can show it.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    if (warmed)
        g_object_unref(warmed); // the window holds it now
    gtk_widget_add_events(GTK_WIDGET(m_view), GDK_BUTTON_PRESS_MASK);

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
}

EmbeddedView::~EmbeddedView() {
    if (m_redrawTimer)
        g_source_remove(m_redrawTimer);
    if (m_recoveryTimer)
        g_source_remove(m_recoveryTimer);
    StopWatchingLoad();
    if (!m_window)
        return;
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    GiveBackFocus();
    // Out of the host's window first: a window destroyed inside another
    // program's window leaves nothing of it on the screen until that
    // program repaints.
    if (m_self) {
        gtk_widget_hide(m_window);
        XReparentWindow(m_display, m_self, DefaultRootWindow(m_display), 0, 0);
        XSync(m_display, False);
    }
    gtk_widget_destroy(m_window);
}

void EmbeddedView::Tell(const char* verb, std::initializer_list<std::string_view> args) {
    engine::Message message{verb, {m_id}};
    for (const std::string_view arg : args)
        message.args.emplace_back(arg);
    m_channel.Send(message);
}

void EmbeddedView::Execute(const engine::Message& command) {
    // Gone with the host's window: nothing left to draw in.
    if (!m_window)
        return;
    const auto& args = command.args;
    long long a = 0, b = 0, c = 0, d = 0;
    if (command.verb == "embed") {
        if (engine::ParseInteger(args[0], 1, 0xFFFFFFFFLL, a))
            Embed(static_cast<Window>(a));
    } else if (command.verb == "place") {
        constexpr long long kFar = 1 << 20;
        if (engine::ParseInteger(args[0], -kFar, kFar, a) &&
            engine::ParseInteger(args[1], -kFar, kFar, b) &&
            engine::ParseInteger(args[2], -kFar, kFar, c) &&
            engine::ParseInteger(args[3], -kFar, kFar, d))
            Place(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                  static_cast<int>(d));
    } else if (command.verb == "show" || command.verb == "hide") {
        m_visible = command.verb == "show";
        ApplyVisibility();
    } else if (command.verb == "navigate") {
        Navigate(args[0]);
    } else if (command.verb == "stop") {
        StopWatchingLoad();
        webkit_web_view_stop_loading(m_view);
    } else if (command.verb == "reload") {
        webkit_web_view_reload(m_view);
    } else if (command.verb == "hostflags") {
        if (engine::ParseInteger(args[0], 0, 0xFFFFFFFFLL, a))
            ApplyHostFlags(a);
    } else if (command.verb == "script") {
        webkit_web_view_evaluate_javascript(m_view, args[0].c_str(),
                                            static_cast<gssize>(args[0].size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    } else if (command.verb == "redraw") {
        gtk_widget_queue_draw(m_window);
        RedrawSoon();
    } else if (command.verb == "blur") {
        GiveBackFocus();
    } else if (command.verb == "mouse") {
        constexpr long long kFar = 1 << 20;
        if (engine::ParseInteger(args[1], -kFar, kFar, a) &&
            engine::ParseInteger(args[2], -kFar, kFar, b) &&
            engine::ParseInteger(args[3], -1, 3, c) && engine::ParseInteger(args[4], 0, 31, d))
            ForwardMouse(args[0], static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                         static_cast<int>(d));
    }
}

void EmbeddedView::Navigate(const std::string& uri) {
    StopWatchingLoad();
    if (IsRendererStuck())
        EndRenderer();
    webkit_web_view_load_uri(m_view, uri.c_str());
    // A renderer held by a page's script may never take the load; it is
    // looked at until the page commits.
    m_watchedUri = uri;
    m_dialogsSinceNavigate = 0;
    m_loadWatchStart = g_get_monotonic_time();
    m_loadWatch = g_timeout_add(kLoadWatchPeriodMs, &EmbeddedView::OnLoadWatch, this);
}

bool EmbeddedView::IsRendererStuck() const {
    // A script that never ends, or one that raises dialogs without end (each
    // answered at once, so the renderer still answers its dialogs and
    // nothing else).
    return !webkit_web_view_get_is_web_process_responsive(m_view) ||
           m_dialogsSinceNavigate >= kDialogsOfAStuckPage;
}

void EmbeddedView::EndRenderer() {
    std::fprintf(stderr, "webkit-host: view %s: ending a renderer held by its page's script\n",
                 m_id.c_str());
    m_dialogsSinceNavigate = 0;
    webkit_web_view_terminate_web_process(m_view);
}

void EmbeddedView::StopWatchingLoad() {
    if (m_loadWatch)
        g_source_remove(m_loadWatch);
    m_loadWatch = 0;
}

gboolean EmbeddedView::OnLoadWatch(gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (g_get_monotonic_time() - self->m_loadWatchStart > kLoadWatchLimitUs) {
        self->m_loadWatch = 0;
        return G_SOURCE_REMOVE;
    }
    if (!self->IsRendererStuck())
        return G_SOURCE_CONTINUE;
    self->m_loadWatch = 0;
    // The page asked for is loaded again, by a fresh renderer.
    self->EndRenderer();
    webkit_web_view_load_uri(self->m_view, self->m_watchedUri.c_str());
    return G_SOURCE_REMOVE;
}

void EmbeddedView::Embed(Window parent) {
    if (m_self)
        return; // one host window for the life of the view
    gtk_widget_realize(m_window);
    GdkWindow* window = gtk_widget_get_window(m_window);
    m_display = GDK_WINDOW_XDISPLAY(window);
    m_self = GDK_WINDOW_XID(window);
    m_parent = parent;
    gdk_window_add_filter(window, &EmbeddedView::OnXEvent, this);
    // Into the host's window before it is ever mapped, so that no window
    // manager takes it for a top-level window of its own.
    XReparentWindow(m_display, m_self, m_parent, m_x, m_y);
    XSync(m_display, False);
    Place(m_x, m_y, m_width, m_height);
    ApplyVisibility();
}

void EmbeddedView::Place(int x, int y, int width, int height) {
    // A minimised host reports an empty rectangle; the view keeps its place.
    if (width <= 0 || height <= 0)
        return;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (!m_self)
        return;
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    XMoveResizeWindow(m_display, m_self, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XFlush(m_display);
    RedrawSoon();
}

void EmbeddedView::ApplyVisibility() {
    if (!m_self)
        return;
    if (m_visible) {
        gtk_widget_show_all(m_window);
        XMoveResizeWindow(m_display, m_self, m_x, m_y, static_cast<unsigned>(m_width),
                          static_cast<unsigned>(m_height));
        XFlush(m_display);
        RedrawSoon();
    } else {
        GiveBackFocus();
        gtk_widget_hide(m_window);
    }
}

void EmbeddedView::ApplyHostFlags(long long flags) {
    const bool hide = (flags & kHostFlagNoScrollBars) != 0;
    if (hide == m_scrollBarsHidden)
        return;
    m_scrollBarsHidden = hide;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    webkit_user_content_manager_remove_all_style_sheets(content);
    if (hide) {
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(kNoScrollBarsSheet, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
}

void EmbeddedView::RedrawSoon() {
    if (m_redrawTimer)
        g_source_remove(m_redrawTimer);
    m_redrawTimer = g_timeout_add(kRedrawDelayMs, &EmbeddedView::OnRedrawTimer, this);
}

gboolean EmbeddedView::OnRedrawTimer(gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    self->m_redrawTimer = 0;
    gtk_widget_queue_draw(self->m_window);
    return G_SOURCE_REMOVE;
}

void EmbeddedView::ForwardMouse(const std::string& kind, int x, int y, int detail, int held) {
    GtkWidget* widget = GTK_WIDGET(m_view);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !gtk_widget_get_mapped(widget))
        return;
    guint state = 0;
    state |= (held & engine::kMouseStateShift) ? GDK_SHIFT_MASK : 0;
    state |= (held & engine::kMouseStateControl) ? GDK_CONTROL_MASK : 0;
    state |= (held & engine::kMouseStateButton1) ? GDK_BUTTON1_MASK : 0;
    state |= (held & engine::kMouseStateButton2) ? GDK_BUTTON2_MASK : 0;
    state |= (held & engine::kMouseStateButton3) ? GDK_BUTTON3_MASK : 0;
    int rootX = 0, rootY = 0;
    gdk_window_get_root_coords(window, x, y, &rootX, &rootY);
    const auto time = static_cast<guint32>(g_get_monotonic_time() / 1000);

    // The pointer fields that every kind of event has, under the same names.
    auto place = [&](auto& fields) {
        fields.time = time;
        fields.x = x;
        fields.y = y;
        fields.x_root = rootX;
        fields.y_root = rootY;
        fields.state = state;
    };
    auto play = [&](GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        event->any.window = GDK_WINDOW(g_object_ref(window));
        event->any.send_event = TRUE;
        switch (type) {
        case GDK_ENTER_NOTIFY:
        case GDK_LEAVE_NOTIFY:
            place(event->crossing);
            event->crossing.mode = GDK_CROSSING_NORMAL;
            event->crossing.detail = GDK_NOTIFY_NONLINEAR;
            break;
        case GDK_MOTION_NOTIFY:
            place(event->motion);
            break;
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            place(event->button);
            event->button.button = static_cast<guint>(detail);
            break;
        case GDK_SCROLL:
            place(event->scroll);
            event->scroll.direction = detail > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
            break;
        default:
            break;
        }
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
        gdk_event_set_device(event, pointer);
        gdk_event_set_source_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    };

    if (kind == "leave") {
        if (m_pointerInside)
            play(GDK_LEAVE_NOTIFY);
        m_pointerInside = false;
        return;
    }
    if (!m_pointerInside) {
        m_pointerInside = true;
        play(GDK_ENTER_NOTIFY);
    }
    if (kind == "move")
        play(GDK_MOTION_NOTIFY);
    else if (kind == "down" && detail >= 1)
        play(GDK_BUTTON_PRESS);
    else if (kind == "up" && detail >= 1)
        play(GDK_BUTTON_RELEASE);
    else if (kind == "wheel" && detail != 0)
        play(GDK_SCROLL);
}

void EmbeddedView::TakeFocus() {
    // Keys go to the X window that has the input focus; the host's window
    // would keep it, and the page would never see the player's typing.
    if (!m_self)
        return;
    XSetInputFocus(m_display, m_self, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void EmbeddedView::GiveBackFocus() {
    if (!m_self)
        return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == m_self)
        XSetInputFocus(m_display, m_parent, RevertToParent, CurrentTime);
}

void EmbeddedView::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) {
        self->m_loadFailed = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        self->StopWatchingLoad();
        self->Tell("committed", {uri ? uri : ""});
    } else if (event == WEBKIT_LOAD_FINISHED && !self->m_loadFailed) {
        self->Tell("finished", {uri ? uri : ""});
        self->m_paintPending = true;
        gtk_widget_queue_draw(GTK_WIDGET(view));
    }
}

gboolean EmbeddedView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer data) {
    // A load that was stopped or replaced did not fail.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    // The failure is the control's to report; no error page of the engine's
    // own is loaded, so a page that never loads never completes a navigation.
    auto* self = static_cast<EmbeddedView*>(data);
    self->StopWatchingLoad();
    self->m_loadFailed = true;
    self->Tell("failed", {uri ? uri : "", Cut(error->message, kMaxReasonLength)});
    return TRUE;
}

void EmbeddedView::OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint,
                                        gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    const char* link = webkit_hit_test_result_context_is_link(hit)
                           ? webkit_hit_test_result_get_link_uri(hit)
                           : nullptr;
    const std::string hovered = link ? link : "";
    if (hovered == self->m_hoveredLink)
        return;
    self->m_hoveredLink = hovered;
    // A status text may be cut; it still says which link is pointed at.
    self->Tell("hover", {Cut(hovered, engine::kMaxTextLength)});
}

gboolean EmbeddedView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // An address too long to report is not gone to: the view would commit a
    // page whose address the control can never be told.
    if (!IsCarriable(RequestUri(action))) {
        std::fprintf(stderr, "webkit-host: view %s: not following an address of %zu bytes\n",
                     static_cast<EmbeddedView*>(data)->m_id.c_str(),
                     std::strlen(RequestUri(action)));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    // A page's new window is the control's to decide on: it is reported and
    // never opened here.
    static_cast<EmbeddedView*>(data)->ReportNewWindow(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* EmbeddedView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    // A script's window.open: reported as a link's new window is. No view
    // is made here, so the page's call gets no window.
    static_cast<EmbeddedView*>(data)->ReportNewWindow(action);
    return nullptr;
}

void EmbeddedView::ReportNewWindow(WebKitNavigationAction* action) {
    // Only a window that the player's click (or key) asked for is reported,
    // and only one per press: a click whose handler opens a hundred windows
    // asks for one. One that a page opens by itself is a pop-up. The rest
    // are dropped without a word.
    if (!webkit_navigation_action_is_user_gesture(action) || !m_gestureUnspent)
        return;
    const char* uri = RequestUri(action);
    if (!IsCarriable(uri))
        return;
    m_gestureUnspent = false;
    Tell("newwindow", {uri ? uri : ""});
}

gboolean EmbeddedView::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    // No page's dialog is ever shown: it would wait for the player inside a
    // launcher's window, and a page that raises them in a loop would hold
    // the view for good. Each is answered at once, as if dismissed, except
    // that leaving a page is always allowed; a silent view (the control's
    // "silent") is therefore no different.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    default:
        break;
    }
    ++static_cast<EmbeddedView*>(data)->m_dialogsSinceNavigate;
    return TRUE;
}

gboolean EmbeddedView::OnDrawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_paintPending && self->m_self) {
        self->m_paintPending = false;
        self->Tell("painted");
    }
    return FALSE;
}

gboolean EmbeddedView::OnButtonPress(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    self->m_gestureUnspent = true;
    self->TakeFocus();
    return FALSE;
}

gboolean EmbeddedView::OnKeyPress(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<EmbeddedView*>(data)->m_gestureUnspent = true;
    return FALSE;
}

GdkFilterReturn EmbeddedView::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    // The page is not redrawn for an Expose of the window by itself.
    if (static_cast<XEvent*>(xevent)->type == Expose)
        gtk_widget_queue_draw(static_cast<EmbeddedView*>(data)->m_window);
    return GDK_FILTER_CONTINUE;
}

void EmbeddedView::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
    // Ended on purpose, for a page about to take its place.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    auto* self = static_cast<EmbeddedView*>(data);
    std::fprintf(stderr,
                 "webkit-host: the renderer of view %s ended (%d); loading its page again\n",
                 self->m_id.c_str(), static_cast<int>(reason));
    if (self->m_recoveryTimer)
        return;
    const gint64 now = g_get_monotonic_time();
    const gint64 wait = self->m_lastRecovery ? self->m_lastRecovery + kRecoveryIntervalUs - now : 0;
    if (wait <= 0)
        self->Recover();
    else
        self->m_recoveryTimer = g_timeout_add(static_cast<guint>(wait / 1000) + 1,
                                              &EmbeddedView::OnRecoveryTimer, self);
}

gboolean EmbeddedView::OnRecoveryTimer(gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    self->m_recoveryTimer = 0;
    self->Recover();
    return G_SOURCE_REMOVE;
}

void EmbeddedView::Recover() {
    m_lastRecovery = g_get_monotonic_time();
    // The page is drawn afresh: its first paint is news again.
    m_paintPending = false;
    if (webkit_web_view_get_uri(m_view))
        webkit_web_view_reload(m_view);
}

void EmbeddedView::OnWindowDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_redrawTimer)
        g_source_remove(self->m_redrawTimer);
    if (self->m_recoveryTimer)
        g_source_remove(self->m_recoveryTimer);
    self->m_redrawTimer = self->m_recoveryTimer = 0;
    self->StopWatchingLoad();
    self->m_window = nullptr;
    self->m_view = nullptr;
    self->m_self = 0;
}
