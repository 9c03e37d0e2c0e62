// Every view of the program in one engine: one web context with one
// persistent profile (cookie store and disk cache), and the views keyed by
// the ids the control gave them.
#pragma once

#include "control_channel.h"
#include "embedded_view.h"
#include "profile_folders.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>

class PageEngine {
public:
    PageEngine(ControlChannel& channel, const ProfileFolders& profile);
    ~PageEngine();
    PageEngine(const PageEngine&) = delete;
    PageEngine& operator=(const PageEngine&) = delete;

    // A command of the control other than quit.
    void Execute(engine::Message command);

private:
    void Purge();
    static void OnPurged(GObject* manager, GAsyncResult* result, gpointer self);

    ControlChannel& m_channel;
    WebKitWebsiteDataManager* m_data = nullptr;
    WebKitWebContext* m_context = nullptr;
    std::map<long long, std::unique_ptr<EmbeddedView>> m_views;
};
