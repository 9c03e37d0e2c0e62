// The operator's portal, loaded by an engine started ahead of its program
// while Wine starts: the page's answer is held as every view's answers are
// (response_gate.h), so nothing of the page runs before the program says so.
// The program's first view takes it over when it asks for the same address
// while the page is fresh, with the events its control would have heard of
// the load so far, in their order; any other address, or a page older than
// the limit, is loaded afresh, and the page held is dropped.
#pragma once

#include "response_gate.h"
#include "engine-protocol/engine_protocol.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

class PortalPreload {
public:
    // Loads `uri` in `view`, a web view of the profile whose renderer runs;
    // the view stays its owner's. A page whose answer is older than
    // `freshForMs` is dropped.
    PortalPreload(WebKitWebView* view, std::string uri, guint freshForMs);
    ~PortalPreload();
    PortalPreload(const PortalPreload&) = delete;
    PortalPreload& operator=(const PortalPreload&) = delete;

    // Whether a view asking for `uri` now may take the page as it is.
    bool Fits(const std::string& uri) const;
    // Hands the page held over to `gate` and lets go of the view: what the
    // view does from here on is its new owner's. The events told so far, in
    // their order, view ids left out.
    std::vector<engine::Message> Take(ResponseGate& gate);
    // Drops the page, when not done yet: the answer held is refused and the
    // load ends. `ended` runs once the view's load has stopped (at once when
    // none is under way), so that nothing of the page's end reaches a view
    // that loads another; a later call replaces the earlier's.
    void Drop(std::function<void()> ended);

private:
    void Drop();
    void LetGo();
    // The load ended, or is given up on.
    void Ended();
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
    static gboolean OnStale(gpointer self);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnEndOverdue(gpointer self);

    WebKitWebView* m_view;
    const std::string m_uri;
    const guint m_freshForMs;
    bool m_dropped = false;
    guint m_staleTimer = 0;
    std::function<void()> m_onEnded;
    guint m_endTimer = 0;
    ResponseGate m_gate;
    std::vector<engine::Message> m_events;
};
