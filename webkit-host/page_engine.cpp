#include "page_engine.h"

#include <glib.h>

#include <cstdio>
#include <utility>

namespace {

// The control's commands wait no longer than this for the renderer.
constexpr guint kWarmUpTimeoutMs = 5000;

} // namespace

PageEngine::PageEngine(ControlChannel& channel, EngineProfile& profile)
    : m_channel(channel), m_profile(profile) {
    m_sessionCookies = std::make_unique<SessionCookies>(channel, profile.Cookies());
    WarmUp();
}

PageEngine::~PageEngine() {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    // It watches the cookie store, which goes with the data manager below.
    m_sessionCookies.reset();
    if (m_warmTimer)
        g_source_remove(m_warmTimer);
    if (m_releaseIdle)
        g_source_remove(m_releaseIdle);
    // Views first: they belong to the context.
    m_views.clear();
    m_warmView.reset();
}

void PageEngine::Execute(engine::Message command) {
    m_held.push_back(std::move(command));
    RunHeld();
}

void PageEngine::RunHeld() {
    while (!Holding() && !m_held.empty()) {
        engine::Message command = std::move(m_held.front());
        m_held.erase(m_held.begin());
        Run(std::move(command));
    }
}

void PageEngine::Run(engine::Message command) {
    if (command.verb == "purge") {
        Purge();
        return;
    }
    if (command.verb == "sessioncookies") {
        // Before any page of the views that follow asks for them.
        m_restoring = true;
        m_sessionCookies->Restore(command.args[0], [this] {
            m_restoring = false;
            RunHeld();
        });
        return;
    }
    long long id = 0;
    if (!engine::TakeViewId(command, engine::kCommands, id)) {
        std::fprintf(stderr, "webkit-host: refused a command for no view\n");
        return;
    }
    RunForView(id, command);
}

void PageEngine::RunForView(long long id, const engine::Message& command) {
    const auto found = m_views.find(id);
    if (command.verb == "open") {
        if (found == m_views.end()) {
            WebKitWebView* warmed = m_warmView ? m_warmView->Take() : nullptr;
            std::unique_ptr<PortalPreload> preload = warmed ? m_warmView->TakePreload() : nullptr;
            m_warmView.reset();
            m_views.emplace(id, std::make_unique<EmbeddedView>(
                                    m_channel, id, m_profile.Context(), warmed,
                                    [this] { OnViewCommitted(); }, std::move(preload)));
        }
        return;
    }
    // A page asked for ends a release that waits, as it ends a release.
    if (command.verb == "navigate" || command.verb == "reload" || command.verb == "close")
        m_releaseWanted.erase(id);
    if (found == m_views.end())
        return;
    if (command.verb == "close") {
        m_views.erase(found);
    } else if (command.verb == "release") {
        if (!Release(*found->second))
            m_releaseWanted.insert(id);
    } else {
        found->second->Execute(command);
    }
}

bool PageEngine::Release(EmbeddedView& view) {
    // A renderer costs far more than the small pages it draws, and a new
    // one takes a second to start: a view's own is let go only when
    // another view's, already running, can take its next page at once (the
    // portal's, put away behind a game, for the game's). The newest view is
    // the likeliest to be the one still drawing.
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
        WebKitWebView* neighbour = it->second->PageView();
        if (it->second.get() != &view && neighbour && webkit_web_view_get_uri(neighbour)) {
            view.Release(neighbour);
            return true;
        }
    }
    return false;
}

void PageEngine::OnViewCommitted() {
    if (!m_releaseWanted.empty() && !m_releaseIdle)
        m_releaseIdle = g_idle_add(&PageEngine::OnReleaseAgain, this);
}

gboolean PageEngine::OnReleaseAgain(gpointer data) {
    auto* self = static_cast<PageEngine*>(data);
    self->m_releaseIdle = 0;
    for (auto it = self->m_releaseWanted.begin(); it != self->m_releaseWanted.end();) {
        const auto view = self->m_views.find(*it);
        if (view == self->m_views.end() || self->Release(*view->second))
            it = self->m_releaseWanted.erase(it);
        else
            ++it;
    }
    return G_SOURCE_REMOVE;
}

void PageEngine::WarmUp() {
    // The one an engine started ahead of its program made, or a new one.
    m_warmView = m_profile.TakeSpareView();
    if (!m_warmView)
        m_warmView = std::make_unique<WarmView>(m_profile.Context(), m_profile.Data());
    m_warmTimer = g_timeout_add(kWarmUpTimeoutMs, &PageEngine::OnWarmTimeout, this);
    m_warmView->WhenDone([this] { WarmedUp(); });
}

void PageEngine::WarmedUp() {
    if (m_warmTimer) {
        g_source_remove(m_warmTimer);
        m_warmTimer = 0;
    }
    if (!m_warming)
        return;
    m_warming = false;
    RunHeld();
}

gboolean PageEngine::OnWarmTimeout(gpointer data) {
    auto* self = static_cast<PageEngine*>(data);
    self->m_warmTimer = 0;
    std::fprintf(stderr, "webkit-host: the renderer is slow to start; not waiting for it\n");
    self->WarmedUp();
    return G_SOURCE_REMOVE;
}

void PageEngine::Purge() {
    const auto caches = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                            WEBKIT_WEBSITE_DATA_DISK_CACHE);
    // The program may leave before the caches are empty: the answer then
    // goes to nobody.
    auto* purge = new PurgeUnderWay{this, G_CANCELLABLE(g_object_ref(m_cancellable))};
    webkit_website_data_manager_clear(m_profile.Data(), caches, 0, m_cancellable,
                                      &PageEngine::OnPurged, purge);
}

void PageEngine::OnPurged(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* purge = static_cast<PurgeUnderWay*>(data);
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                  &error)) {
        std::fprintf(stderr, "webkit-host: emptying the caches failed: %s\n", error->message);
        g_error_free(error);
    }
    // Said either way: the control waits for the answer, not for success.
    if (!g_cancellable_is_cancelled(purge->cancellable))
        purge->engine->m_channel.Send("purged");
    g_object_unref(purge->cancellable);
    delete purge;
}
