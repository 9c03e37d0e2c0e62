#include "page_engine.h"

#include <glib.h>

#include <cstdio>

namespace {

const char kCookieFile[] = "cookies.sqlite";

} // namespace

PageEngine::PageEngine(ControlChannel& channel, const ProfileFolders& profile)
    : m_channel(channel) {
    m_data =
        webkit_website_data_manager_new("base-data-directory", profile.data.c_str(),
                                        "base-cache-directory", profile.cache.c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(m_data);
    // Cookies live as long as they say: a persistent one outlives the
    // program, a session one ends with the engine.
    gchar* cookies = g_build_filename(profile.data.c_str(), kCookieFile, nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(m_data), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
}

PageEngine::~PageEngine() {
    // Views first: they belong to the context.
    m_views.clear();
    g_object_unref(m_context);
    g_object_unref(m_data);
}

void PageEngine::Execute(engine::Message command) {
    if (command.verb == "purge") {
        Purge();
        return;
    }
    long long id = 0;
    if (!engine::TakeViewId(command, engine::kCommands, id)) {
        std::fprintf(stderr, "webkit-host: refused a command for no view\n");
        return;
    }
    const auto found = m_views.find(id);
    if (command.verb == "open") {
        if (found == m_views.end())
            m_views.emplace(id, std::make_unique<EmbeddedView>(m_channel, id, m_context));
    } else if (command.verb == "close") {
        if (found != m_views.end())
            m_views.erase(found);
    } else if (found != m_views.end()) {
        found->second->Execute(command);
    }
}

void PageEngine::Purge() {
    const auto caches = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                            WEBKIT_WEBSITE_DATA_DISK_CACHE);
    webkit_website_data_manager_clear(m_data, caches, 0, nullptr, &PageEngine::OnPurged, this);
}

void PageEngine::OnPurged(GObject* manager, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                  &error)) {
        std::fprintf(stderr, "webkit-host: emptying the caches failed: %s\n", error->message);
        g_error_free(error);
    }
    // Said either way: the control waits for the answer, not for success.
    static_cast<PageEngine*>(data)->m_channel.Send("purged");
}
