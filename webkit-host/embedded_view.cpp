#include "embedded_view.h"

#include "context_menu_filter.h"
#include "undo_keys.h"
#include "view_sound.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The host's presentation flag that asks for no scroll bars.
constexpr long long kHostFlagNoScrollBars = 0x8;

// Wine repaints its window after a resize, over the view; a redraw a little
// later puts the page back on top.
constexpr guint kRedrawDelayMs = 120;

// Only the document's own scroll bars: those of the page as a whole, which
// take them from its root or its body. A list or chat box of the page that
// scrolls, and a frame inside it, keep theirs.
const char kNoScrollBarsSheet[] =
    "html::-webkit-scrollbar, body::-webkit-scrollbar "
    "{ display: none !important; width: 0 !important; height: 0 !important; }";

// How long after the page takes the whole screen or gives it back the view
// keeps the keyboard it had, while the host's window is moved and raised.
constexpr gint64 kKeepFocusUs = 1500 * 1000;

// Coordinates and sizes beyond this are no place on any screen.
constexpr long long kFar = 1 << 20;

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

void EmbeddedView::Execute(const engine::Message& command) {
    // Gone with the host's window: nothing left to draw in.
    if (!m_window)
        return;
    const std::string& verb = command.verb;
    const auto& args = command.args;
    long long value = 0;
    if (verb == "embed") {
        if (engine::ParseInteger(args[0], 1, 0xFFFFFFFFLL, value))
            Embed(static_cast<Window>(value));
    } else if (verb == "place") {
        ExecutePlace(args);
    } else if (verb == "show" || verb == "hide") {
        m_visible = verb == "show";
        ApplyVisibility();
    } else if (verb == "navigate" || verb == "go" || verb == "stop" || verb == "reload") {
        ExecuteLoad(verb, args);
    } else if (verb == "muted") {
        if (engine::ParseInteger(args[0], 0, 1, value)) {
            m_muted = value != 0;
            MuteView(m_view, m_muted);
        }
    } else if (verb == "hostflags") {
        if (engine::ParseInteger(args[0], 0, 0xFFFFFFFFLL, value))
            ApplyHostFlags(value);
    } else if (verb == "fullscreen") {
        if (engine::ParseInteger(args[0], 0, 1, value)) {
            m_fullScreenAllowed = value != 0;
            m_fullScreen->Allow(m_fullScreenAllowed);
        }
    } else if (verb == "script") {
        webkit_web_view_evaluate_javascript(m_view, args[0].c_str(),
                                            static_cast<gssize>(args[0].size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    } else if (verb == "redraw") {
        gtk_widget_queue_draw(m_window);
        RedrawSoon();
    } else if (verb == "blur") {
        GiveBackFocus();
    } else if (verb == "refocus") {
        if (m_hasKeyboard && m_visible)
            TakeFocus();
    } else if (verb == "mouse") {
        ExecuteMouse(args);
    }
}

void EmbeddedView::ExecuteLoad(const std::string& verb, const std::vector<std::string>& args) {
    // Whatever comes instead of the control's go drops the page held.
    if (verb == "go") {
        long long serial = 0;
        if (engine::ParseInteger(args[0], 1, engine::kMaxSerial, serial))
            m_gate.Open(serial);
        return;
    }
    m_gate.Close();
    if (verb == "navigate") {
        m_released = false;
        if (!TakePreload(args[0]))
            m_watchdog.Load(args[0]);
        return;
    }
    m_preload.reset();
    if (verb == "stop") {
        m_watchdog.StopWatchingLoad();
        webkit_web_view_stop_loading(m_view);
    } else {
        webkit_web_view_reload(m_view);
    }
}

bool EmbeddedView::TakePreload(const std::string& uri) {
    if (!m_preload)
        return false;
    if (!m_preload->Fits(uri)) {
        // The address asked for is loaded once the preload's has stopped.
        m_preload->Drop([this, uri] {
            m_preload.reset();
            m_watchdog.Load(uri);
        });
        return true;
    }
    const std::unique_ptr<PortalPreload> preload = std::move(m_preload);
    m_watchdog.Follow(uri);
    for (engine::Message& event : preload->Take(m_gate)) {
        if (event.verb == "committed")
            m_committedTold = true;
        event.args.insert(event.args.begin(), m_id);
        m_channel.Send(event);
    }
    return true;
}

void EmbeddedView::ExecutePlace(const std::vector<std::string>& args) {
    long long x = 0, y = 0, width = 0, height = 0;
    if (engine::ParseInteger(args[0], -kFar, kFar, x) &&
        engine::ParseInteger(args[1], -kFar, kFar, y) &&
        engine::ParseInteger(args[2], -kFar, kFar, width) &&
        engine::ParseInteger(args[3], -kFar, kFar, height))
        Place(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
              static_cast<int>(height));
}

void EmbeddedView::ExecuteMouse(const std::vector<std::string>& args) {
    long long x = 0, y = 0, detail = 0, held = 0;
    if (engine::ParseInteger(args[1], -kFar, kFar, x) &&
        engine::ParseInteger(args[2], -kFar, kFar, y) &&
        engine::ParseInteger(args[3], -1, 3, detail) && engine::ParseInteger(args[4], 0, 31, held))
        m_pointer.Play(GTK_WIDGET(m_view), args[0], static_cast<int>(x), static_cast<int>(y),
                       static_cast<int>(detail), static_cast<int>(held));
}

void EmbeddedView::Embed(Window parent) {
    if (m_embedding.IsEmbedded())
        return; // one host window for the life of the view
    gtk_widget_realize(m_window);
    gdk_window_add_filter(gtk_widget_get_window(m_window), &EmbeddedView::OnXEvent, this);
    m_embedding.Embed(m_window, parent, m_x, m_y);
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
    if (!m_embedding.IsEmbedded())
        return;
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    m_embedding.MoveResize(x, y, width, height);
    RedrawSoon();
}

void EmbeddedView::ApplyVisibility() {
    if (!m_embedding.IsEmbedded())
        return;
    if (m_visible) {
        gtk_widget_show_all(m_window);
        m_embedding.MoveResize(m_x, m_y, m_width, m_height);
        RedrawSoon();
    } else {
        GiveBackFocus();
        gtk_widget_hide(m_window);
    }
}

void EmbeddedView::ApplyHostFlags(long long flags) {
    m_hostFlags = flags;
    const bool hide = (flags & kHostFlagNoScrollBars) != 0;
    if (hide == m_scrollBarsHidden)
        return;
    m_scrollBarsHidden = hide;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    webkit_user_content_manager_remove_all_style_sheets(content);
    if (hide) {
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(kNoScrollBarsSheet, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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

void EmbeddedView::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_preload)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) {
        self->m_loadFailed = false;
        self->m_committedTold = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        self->m_watchdog.StopWatchingLoad();
        // A page with no answer to wait for (an empty one, one from the
        // history) is told now.
        if (!std::exchange(self->m_committedTold, false))
            self->Tell("committed", {uri ? uri : "", std::to_string(self->m_gate.Expect())});
        self->m_onCommitted();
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
    self->m_watchdog.StopWatchingLoad();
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

gboolean EmbeddedView::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return static_cast<EmbeddedView*>(data)->DecideOnAnswer(
            view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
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

gboolean EmbeddedView::DecideOnAnswer(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    // Only the answers of frames' documents come here: the page's own parts
    // are the engine's to fetch.
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (!IsCarriable(webkit_uri_response_get_uri(response))) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    }
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    const char* uri = webkit_uri_response_get_uri(response);
    if (!ResponseGate::Shows(view, response)) {
        RefuseAnswer(decision, uri ? uri : "", main);
        return TRUE;
    }
    const ResponseGate::Serial serial = m_gate.Hold(decision);
    m_committedTold = m_committedTold || main;
    Tell(main ? "committed" : "framecommitted", {uri ? uri : "", std::to_string(serial)});
    return TRUE;
}

void EmbeddedView::RefuseAnswer(WebKitResponsePolicyDecision* decision, const char* uri,
                                bool main) {
    // The program has nowhere to put a download, and the player never asked
    // for one to be saved: it is not fetched at all. The page shown stays,
    // and the end of the load that brought the answer is no page's end.
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (main) {
        m_watchdog.StopWatchingLoad();
        m_loadFailed = true;
    }
    Tell("notshown", {uri, main ? "1" : "0"});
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
    static_cast<EmbeddedView*>(data)->m_watchdog.CountDialog();
    return TRUE;
}

gboolean EmbeddedView::OnDrawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_paintPending && self->m_embedding.IsEmbedded()) {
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
    auto* self = static_cast<EmbeddedView*>(data);
    const int type = static_cast<XEvent*>(xevent)->type;
    // The page is not redrawn for an Expose of the window by itself.
    if (type == Expose)
        gtk_widget_queue_draw(self->m_window);
    else if (type == FocusOut && self->KeepsFocus())
        self->TakeFocus();
    return GDK_FILTER_CONTINUE;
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
    self->m_window = nullptr;
    self->m_view = nullptr;
    self->m_embedding.Forget();
}
