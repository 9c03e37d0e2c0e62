// The profile the engine draws every page with: one web context, one
// cookie store that keeps the cookies that say how long they live, one disk
// cache. Shared by the views of every program the engine draws for.
#pragma once

#include "profile_folders.h"
#include "webkit-host/pages/warm_view.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

class EngineProfile {
public:
    explicit EngineProfile(const ProfileFolders& folders);
    ~EngineProfile();
    EngineProfile(const EngineProfile&) = delete;
    EngineProfile& operator=(const EngineProfile&) = delete;

    WebKitWebsiteDataManager* Data() const { return m_data; }
    WebKitWebContext* Context() const { return m_context; }
    WebKitCookieManager* Cookies() const;

    // An engine started ahead of its program gets its renderer and its
    // network process going while it waits, and loads `portal` when not
    // empty (portal_preload.h): the program's first view then takes them
    // over.
    void StartSpareView(const std::string& portal, guint freshForMs);
    // That view, or null when there is none (any more).
    std::unique_ptr<WarmView> TakeSpareView() { return std::move(m_spare); }

private:
    WebKitWebsiteDataManager* m_data;
    WebKitWebContext* m_context;
    std::unique_ptr<WarmView> m_spare;
};
