// A hidden view that loads an empty page, so that the renderer it starts,
// and the network process with the profile's cookie store (asked for at the
// same time), run before any page needs them. The first view a program opens
// takes it over, with the operator's portal when the view was told to
// preload it (portal_preload.h).
#pragma once

#include "portal_preload.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

class WarmView {
public:
    // Starts the view and the network process at once.
    WarmView(WebKitWebContext* context, WebKitWebsiteDataManager* data);
    // The same, and once its renderer runs it loads `portal`, which it holds
    // for the first view for `freshForMs` after its answer.
    WarmView(WebKitWebContext* context, WebKitWebsiteDataManager* data, std::string portal,
             guint freshForMs);
    ~WarmView();
    WarmView(const WarmView&) = delete;
    WarmView& operator=(const WarmView&) = delete;

    // `done` is called once the renderer runs, or could not be started: at
    // once when that is so already.
    void WhenDone(std::function<void()> done);
    // The view with its reference, when its renderer runs; null otherwise.
    WebKitWebView* Take();
    // The portal's preload in that view, taken with it; null when none.
    std::unique_ptr<PortalPreload> TakePreload() { return std::move(m_preload); }

private:
    void Done();
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
    static void OnCookiesFetched(GObject* manager, GAsyncResult* result, gpointer);

    WebKitWebView* m_view;
    bool m_warm = false; // its renderer runs
    bool m_done = false;
    std::function<void()> m_onDone;
    std::string m_portal; // empty: none to preload
    guint m_freshForMs = 0;
    std::unique_ptr<PortalPreload> m_preload;
};
