// The profile the engine draws every page with: one web context, one
// cookie store that keeps the cookies that say how long they live, one disk
// cache. Shared by the views of every program the engine draws for.
#pragma once

#include "profile_folders.h"

#include <webkit2/webkit2.h>

class EngineProfile {
public:
    explicit EngineProfile(const ProfileFolders& folders);
    ~EngineProfile();
    EngineProfile(const EngineProfile&) = delete;
    EngineProfile& operator=(const EngineProfile&) = delete;

    WebKitWebsiteDataManager* Data() const { return m_data; }
    WebKitWebContext* Context() const { return m_context; }
    WebKitCookieManager* Cookies() const;

private:
    WebKitWebsiteDataManager* m_data;
    WebKitWebContext* m_context;
};
