// Keeps a view's page alive against its renderer: a renderer held by the
// page's script (a script that never ends, or one that raises dialogs
// without end) is ended and the page asked for is loaded by a fresh one,
// and a page whose renderer dies is loaded again, but never more often than
// every few seconds, so that a page that kills it every time cannot spin.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

class RendererWatchdog {
public:
    // `id` names the view in log lines; `onRecovered` runs when the page is
    // loaded again after its renderer died.
    RendererWatchdog(const std::string& id, std::function<void()> onRecovered)
        : m_id(id), m_onRecovered(std::move(onRecovered)) {}
    ~RendererWatchdog() { Stop(); }
    RendererWatchdog(const RendererWatchdog&) = delete;
    RendererWatchdog& operator=(const RendererWatchdog&) = delete;

    // The view watched; null once it is gone.
    void Watch(WebKitWebView* view) { m_view = view; }
    // Loads `uri`, by a fresh renderer when the page's script holds the
    // present one, and looks at the renderer until the page commits.
    void Load(const std::string& uri);
    // Looks at the renderer, as Load does, for `uri` already loading.
    void Follow(const std::string& uri);
    // The load asked for committed, failed or was stopped.
    void StopWatchingLoad();
    // The page raised a script dialog (answered at once).
    void CountDialog() { ++m_dialogsSinceNavigate; }
    void OnRendererEnded(WebKitWebProcessTerminationReason reason);
    // Nothing more is looked at or loaded again.
    void Stop();

private:
    // Whether the page's script holds the renderer so that it takes no load.
    bool IsRendererStuck() const;
    // Ends the renderer on purpose: the next load starts a fresh one.
    void EndRenderer();
    static gboolean OnLoadWatch(gpointer self);
    static gboolean OnRecoveryTimer(gpointer self);
    void Recover();

    const std::string m_id;
    std::function<void()> m_onRecovered;
    WebKitWebView* m_view = nullptr;
    guint m_recoveryTimer = 0;
    gint64 m_lastRecovery = 0; // monotonic microseconds, 0: never
    // A navigation asked for and not yet committed, looked at while it waits.
    guint m_loadWatch = 0;
    gint64 m_loadWatchStart = 0;
    std::string m_watchedUri;
    int m_dialogsSinceNavigate = 0;
};
