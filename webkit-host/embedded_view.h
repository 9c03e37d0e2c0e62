// One web view living inside a foreign X window (the Wine window of the
// browser control's top-level), driven by the control's commands for it.
// Every view of the engine shares one web context: one cookie store, one
// cache.
#pragma once

#include "control_channel.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

class EmbeddedView {
public:
    // Takes `warmed`, a view of `context` whose renderer already runs, when
    // there is one; makes its own otherwise.
    EmbeddedView(ControlChannel& channel, long long id, WebKitWebContext* context,
                 WebKitWebView* warmed = nullptr);
    ~EmbeddedView();
    EmbeddedView(const EmbeddedView&) = delete;
    EmbeddedView& operator=(const EmbeddedView&) = delete;

    // A command for this view, its view id already taken off.
    void Execute(const engine::Message& command);

private:
    // Sends an event of this view.
    void Tell(const char* verb, std::initializer_list<std::string_view> args = {});
    void Navigate(const std::string& uri);
    // Whether the page's script holds the renderer so that it takes no load.
    bool IsRendererStuck() const;
    // Ends the renderer on purpose: the next load starts a fresh one.
    void EndRenderer();
    void StopWatchingLoad();
    static gboolean OnLoadWatch(gpointer self);
    void Embed(Window parent);
    void Place(int x, int y, int width, int height);
    void ApplyVisibility();
    void ApplyHostFlags(long long flags);
    void RedrawSoon();
    // Plays a pointer event the host's window system took for the view (it
    // holds the pointer while its window covers the whole screen).
    void ForwardMouse(const std::string& kind, int x, int y, int detail, int held);
    // Reports a page's request for a window of its own, the first one of
    // each press of the player's; the control decides what becomes of it.
    void ReportNewWindow(WebKitNavigationAction* action);
    void TakeFocus();
    void GiveBackFocus();

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
    static void OnMouseTargetChanged(WebKitWebView* view, WebKitHitTestResult* hit, guint modifiers,
                                     gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean OnDrawn(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEvent* event, gpointer self);
    static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    static gboolean OnRedrawTimer(gpointer self);
    static void OnWebProcessTerminated(WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean OnRecoveryTimer(gpointer self);
    static void OnWindowDestroyed(GtkWidget* widget, gpointer self);
    void Recover();

    ControlChannel& m_channel;
    const std::string m_id;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    Display* m_display = nullptr;
    Window m_parent = 0;
    Window m_self = 0;
    int m_x = 0, m_y = 0, m_width = 1, m_height = 1;
    bool m_visible = false;
    bool m_pointerInside = false;
    // The player pressed a button or key in the view, and no new window
    // has been reported for it yet.
    bool m_gestureUnspent = false;
    bool m_scrollBarsHidden = false;
    // A finished load waits for the next draw to report its first paint.
    bool m_paintPending = false;
    // A failed load finishes too, but completes nothing.
    bool m_loadFailed = false;
    std::string m_hoveredLink;
    guint m_redrawTimer = 0;
    // A page whose renderer dies is loaded again, but never more often than
    // this, so that a page that kills it every time cannot spin.
    guint m_recoveryTimer = 0;
    gint64 m_lastRecovery = 0; // monotonic microseconds, 0: never
    // A navigation asked for and not yet committed, looked at while it waits.
    guint m_loadWatch = 0;
    gint64 m_loadWatchStart = 0;
    std::string m_watchedUri;
    int m_dialogsSinceNavigate = 0;
};
