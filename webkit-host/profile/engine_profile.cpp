#include "engine_profile.h"

namespace {

const char kCookieFile[] = "cookies.sqlite";

} // namespace

EngineProfile::EngineProfile(const ProfileFolders& folders) {
    m_data =
        webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                        "base-cache-directory", folders.cache.c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(m_data);
    // Cookies live as long as they say: a persistent one outlives the
    // program, a session one ends with the engine.
    gchar* cookies = g_build_filename(folders.data.c_str(), kCookieFile, nullptr);
    webkit_cookie_manager_set_persistent_storage(Cookies(), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
}

EngineProfile::~EngineProfile() {
    m_spare.reset();
    g_object_unref(m_context);
    g_object_unref(m_data);
}

WebKitCookieManager* EngineProfile::Cookies() const {
    return webkit_website_data_manager_get_cookie_manager(m_data);
}

void EngineProfile::StartSpareView(const std::string& portal, guint freshForMs) {
    m_spare = std::make_unique<WarmView>(m_context, m_data, portal, freshForMs);
}
