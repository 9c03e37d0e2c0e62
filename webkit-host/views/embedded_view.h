// One web view living inside a foreign X window (the Wine window of the
// browser control's top-level), driven by the control's commands for it.
// Every view of the engine shares one web context: one cookie store, one
// cache.
#pragma once

#include "page_full_screen.h"
#include "press_after_focus.h"
#include "synthetic_pointer.h"
#include "x_embedding.h"
#include "webkit-host/channel/control_channel.h"
#include "webkit-host/pages/frame_reports.h"
#include "webkit-host/pages/portal_preload.h"
#include "webkit-host/pages/renderer_watchdog.h"
#include "webkit-host/pages/response_gate.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EmbeddedView {
public:
    // Takes `warmed`, a view of `context` whose renderer already runs, when
    // there is one, with the page `preload` holds in it; makes its own
    // otherwise. `onCommitted` runs whenever a page of the view commits.
    EmbeddedView(ControlChannel& channel, long long id, WebKitWebContext* context,
                 WebKitWebView* warmed, std::function<void()> onCommitted,
                 std::unique_ptr<PortalPreload> preload = nullptr);
    ~EmbeddedView();
    EmbeddedView(const EmbeddedView&) = delete;
    EmbeddedView& operator=(const EmbeddedView&) = delete;

    // A command for this view, its view id already taken off.
    void Execute(const engine::Message& command);

    // Lets go of the page and of the view's hold on its renderer, telling
    // the control nothing: the view goes on empty, drawn by the renderer of
    // `neighbour`, which loads the next page at once. A navigation ends the
    // release.
    void Release(WebKitWebView* neighbour);
    // The view's web view while it has a page of its own to draw; null
    // when released or gone.
    WebKitWebView* PageView() const;

private:
    // Makes `view` the one the window shows, with everything the control
    // has told the view so far; takes the view's floating reference.
    void AttachView(WebKitWebView* view);
    // The web view and what hangs on it go, without a word to the control.
    void DetachView();
    // Whether a URL fits in an event whole.
    static bool IsCarriable(const char* uri);
    // Sends an event of this view.
    void Tell(const char* verb, std::initializer_list<std::string_view> args = {});
    // The commands whose arguments are numbers, once they are read.
    void ExecuteLoad(const std::string& verb, const std::vector<std::string>& args);
    // Takes the preloaded page when it is the one asked for, telling the
    // control what it would have heard of its load, or loads `uri` once a
    // preload of another page has stopped; false when there is none.
    bool TakePreload(const std::string& uri);
    void ExecuteSetting(const std::string& verb, const std::vector<std::string>& args);
    void ExecutePlace(const std::vector<std::string>& args);
    void ExecuteMouse(const std::vector<std::string>& args);
    void Embed(Window parent);
    void Place(int x, int y, int width, int height);
    void ApplyVisibility();
    void ApplyHostFlags(long long flags);
    void RedrawSoon();
    // Reports a page's request for a window of its own, the first one of
    // each press of the player's; the control decides what becomes of it.
    void ReportNewWindow(WebKitNavigationAction* action);
    void TakeFocus();
    void GiveBackFocus();
    // The page took the whole screen or gave it back.
    void OnFullScreen(bool full);
    // Whether the keyboard, just taken from the view, goes back to it.
    bool KeepsFocus() const;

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
    static void OnWindowDestroyed(GtkWidget* widget, gpointer self);
    gboolean DecideOnAnswer(WebKitWebView* view, WebKitResponsePolicyDecision* decision);
    // Cancels an answer the view does not show and tells the control.
    void RefuseAnswer(WebKitResponsePolicyDecision* decision, const char* uri, bool main);

    ControlChannel& m_channel;
    const std::string m_id;
    const std::function<void()> m_onCommitted;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    XEmbedding m_embedding;
    SyntheticPointer m_pointer;
    PressAfterFocus m_pressAfterFocus;
    int m_x = 0, m_y = 0, m_width = 1, m_height = 1;
    bool m_visible = false;
    // The player gave the page the keyboard by a click, and has not taken
    // it elsewhere since.
    bool m_hasKeyboard = false;
    // The player pressed a button or key in the view, and no new window
    // has been reported for it yet.
    bool m_gestureUnspent = false;
    bool m_scrollBarsHidden = false;
    // What the control told the view, for a web view that takes over.
    long long m_hostFlags = 0;
    bool m_muted = false;
    bool m_fullScreenAllowed = false;
    // Released, and not navigated since.
    bool m_released = false;
    // A finished load waits for the next draw to report its first paint.
    bool m_paintPending = false;
    // A failed load finishes too, but completes nothing.
    bool m_loadFailed = false;
    std::string m_hoveredLink;
    guint m_redrawTimer = 0;
    RendererWatchdog m_watchdog{m_id, [this] { m_paintPending = false; }};
    // The page between its answer and the control's go.
    ResponseGate m_gate;
    // While there is one, the web view's page is the preload's, and nothing
    // of its load is the control's business until the control asks for it.
    std::unique_ptr<PortalPreload> m_preload;
    // Made with the view, once it exists.
    std::unique_ptr<FrameReports> m_frames;
    std::unique_ptr<PageFullScreen> m_fullScreen;
    // Until then (a monotonic time), the keyboard the view had is taken
    // back from whoever takes it: the host's window changing size and
    // stacking for the page's full screen is no reason for the player's
    // keys to leave the game.
    gint64 m_keepFocusUntil = 0;
    // The keeping was started by a press into the view.
    bool m_keepThroughPress = false;
    // The load under way was reported as committed at its answer already.
    bool m_committedTold = false;
};
