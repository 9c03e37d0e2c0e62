#include "renderer_watchdog.h"

#include <cstdio>

namespace {

// The least time between two loads of a page after its renderer died.
constexpr gint64 kRecoveryIntervalUs = 5 * G_USEC_PER_SEC;

// How often, and for how long after a navigation, the view looks whether
// its renderer took the load; and how many dialogs since the last
// navigation mark a page whose script holds its renderer.
constexpr guint kLoadWatchPeriodMs = 500;
constexpr gint64 kLoadWatchLimitUs = 30 * G_USEC_PER_SEC;
constexpr int kDialogsOfAStuckPage = 20;

} // namespace

void RendererWatchdog::Load(const std::string& uri) {
    StopWatchingLoad();
    if (IsRendererStuck())
        EndRenderer();
    webkit_web_view_load_uri(m_view, uri.c_str());
    Follow(uri);
}

void RendererWatchdog::Follow(const std::string& uri) {
    StopWatchingLoad();
    // A renderer held by a page's script may never take the load; it is
    // looked at until the page commits.
    m_watchedUri = uri;
    m_dialogsSinceNavigate = 0;
    m_loadWatchStart = g_get_monotonic_time();
    m_loadWatch = g_timeout_add(kLoadWatchPeriodMs, &RendererWatchdog::OnLoadWatch, this);
}

void RendererWatchdog::StopWatchingLoad() {
    if (m_loadWatch)
        g_source_remove(m_loadWatch);
    m_loadWatch = 0;
}

void RendererWatchdog::Stop() {
    if (m_recoveryTimer)
        g_source_remove(m_recoveryTimer);
    m_recoveryTimer = 0;
    StopWatchingLoad();
}

bool RendererWatchdog::IsRendererStuck() const {
    // A script that never ends, or one that raises dialogs without end (each
    // answered at once, so the renderer still answers its dialogs and
    // nothing else).
    return !webkit_web_view_get_is_web_process_responsive(m_view) ||
           m_dialogsSinceNavigate >= kDialogsOfAStuckPage;
}

void RendererWatchdog::EndRenderer() {
    std::fprintf(stderr, "webkit-host: view %s: ending a renderer held by its page's script\n",
                 m_id.c_str());
    m_dialogsSinceNavigate = 0;
    webkit_web_view_terminate_web_process(m_view);
}

gboolean RendererWatchdog::OnLoadWatch(gpointer data) {
    auto* self = static_cast<RendererWatchdog*>(data);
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

void RendererWatchdog::OnRendererEnded(WebKitWebProcessTerminationReason reason) {
    // Ended on purpose, for a page about to take its place.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    std::fprintf(stderr,
                 "webkit-host: the renderer of view %s ended (%d); loading its page again\n",
                 m_id.c_str(), static_cast<int>(reason));
    if (m_recoveryTimer)
        return;
    const gint64 now = g_get_monotonic_time();
    const gint64 wait = m_lastRecovery ? m_lastRecovery + kRecoveryIntervalUs - now : 0;
    if (wait <= 0)
        Recover();
    else
        m_recoveryTimer = g_timeout_add(static_cast<guint>(wait / 1000) + 1,
                                        &RendererWatchdog::OnRecoveryTimer, this);
}

gboolean RendererWatchdog::OnRecoveryTimer(gpointer data) {
    auto* self = static_cast<RendererWatchdog*>(data);
    self->m_recoveryTimer = 0;
    self->Recover();
    return G_SOURCE_REMOVE;
}

void RendererWatchdog::Recover() {
    m_lastRecovery = g_get_monotonic_time();
    // The page is drawn afresh: its first paint is news again.
    m_onRecovered();
    if (webkit_web_view_get_uri(m_view))
        webkit_web_view_reload(m_view);
}
