// The control's commands for the view: where it is, whether it shows, what
// it loads and how the page is presented.
#include "embedded_view.h"

#include "view_sound.h"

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

// Coordinates and sizes beyond this are no place on any screen.
constexpr long long kFar = 1 << 20;

} // namespace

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
    } else if (verb == "muted" || verb == "hostflags" || verb == "fullscreen" || verb == "script") {
        ExecuteSetting(verb, args);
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

void EmbeddedView::ExecuteSetting(const std::string& verb, const std::vector<std::string>& args) {
    long long value = 0;
    if (verb == "muted") {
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

gboolean EmbeddedView::OnDrawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_paintPending && self->m_embedding.IsEmbedded()) {
        self->m_paintPending = false;
        self->Tell("painted");
    }
    return FALSE;
}
