// Every view of one program: the views keyed by the ids its control gave
// them, all drawn with the engine's one profile.
#pragma once

#include "webkit-host/channel/control_channel.h"
#include "webkit-host/pages/warm_view.h"
#include "webkit-host/profile/engine_profile.h"
#include "webkit-host/profile/session_cookies.h"
#include "webkit-host/views/embedded_view.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

class PageEngine {
public:
    // Opens the profile and starts the engine's helper processes at once
    // (the renderer with a hidden view that loads an empty page, the
    // network process with the cookie store), so that the first view the
    // control opens takes over a running renderer.
    PageEngine(ControlChannel& channel, EngineProfile& profile);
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
    // A command for the view `id`, its view id taken off.
    void RunForView(long long id, const engine::Message& command);
    // Runs the held commands, in order, until one makes the others wait.
    void RunHeld();
    bool Holding() const { return m_warming || m_restoring; }
    // Lets `view` go of its page and renderer, when another view's renderer
    // can draw its next page; false, keeping both, otherwise.
    bool Release(EmbeddedView& view);
    // A page of a view committed: the views whose release found no other
    // renderer to draw their next page are released now, once the signal
    // that told it is over.
    void OnViewCommitted();
    static gboolean OnReleaseAgain(gpointer self);
    static gboolean OnWarmTimeout(gpointer self);
    void Purge();
    struct PurgeUnderWay {
        PageEngine* engine;
        GCancellable* cancellable; // the engine's, cancelled when it goes
    };
    static void OnPurged(GObject* manager, GAsyncResult* result, gpointer self);

    ControlChannel& m_channel;
    EngineProfile& m_profile;
    std::unique_ptr<SessionCookies> m_sessionCookies;
    std::map<long long, std::unique_ptr<EmbeddedView>> m_views;
    // Views asked to let go of their pages while no other view had a
    // renderer to give them (views come back in the order of their ids
    // after the control lost an engine), until they are navigated again.
    std::set<long long> m_releaseWanted;
    guint m_releaseIdle = 0;
    // The hidden view whose renderer the first view takes over; null once
    // the first view is open.
    std::unique_ptr<WarmView> m_warmView;
    bool m_warming = true;    // commands wait in m_held
    bool m_restoring = false; // so they do while session cookies go back
    guint m_warmTimer = 0;
    std::vector<engine::Message> m_held;
    // Ends a purge under way when the program leaves first.
    GCancellable* m_cancellable = g_cancellable_new();
};
