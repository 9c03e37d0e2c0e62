// Every view of the program in one engine: one web context with one
// persistent profile (cookie store and disk cache), and the views keyed by
// the ids the control gave them.
#pragma once

#include "control_channel.h"
#include "embedded_view.h"
#include "profile_folders.h"
#include "session_cookies.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <vector>

class PageEngine {
public:
    // Opens the profile and starts the engine's helper processes at once
    // (the renderer with a hidden view that loads an empty page, the
    // network process with the cookie store), so that the first view the
    // control opens takes over a running renderer.
    PageEngine(ControlChannel& channel, const ProfileFolders& profile);
    ~PageEngine();
    PageEngine(const PageEngine&) = delete;
    PageEngine& operator=(const PageEngine&) = delete;

    // A command of the control other than quit. Those that come before the
    // helper processes are up, or while the run's session cookies are put
    // back, wait for them.
    void Execute(engine::Message command);

private:
    void WarmUp();
    void WarmedUp();
    void Run(engine::Message command);
    // Runs the held commands, in order, until one makes the others wait.
    void RunHeld();
    bool Holding() const { return m_warming || m_restoring; }
    static void OnWarmLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnWarmLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                     GError* error, gpointer self);
    static gboolean OnWarmTimeout(gpointer self);
    static void OnCookiesFetched(GObject* manager, GAsyncResult* result, gpointer);
    void Purge();
    static void OnPurged(GObject* manager, GAsyncResult* result, gpointer self);

    ControlChannel& m_channel;
    WebKitWebsiteDataManager* m_data = nullptr;
    WebKitWebContext* m_context = nullptr;
    std::unique_ptr<SessionCookies> m_sessionCookies;
    std::map<long long, std::unique_ptr<EmbeddedView>> m_views;
    // The hidden view whose renderer the first view takes over; null once
    // taken, or when its load did not finish.
    WebKitWebView* m_warmView = nullptr;
    bool m_warm = false;      // its renderer runs
    bool m_warming = true;    // commands wait in m_held
    bool m_restoring = false; // so they do while session cookies go back
    guint m_warmTimer = 0;
    std::vector<engine::Message> m_held;
};
