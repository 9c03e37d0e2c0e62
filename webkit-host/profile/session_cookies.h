// The session cookies of the program's run. The cookie store keeps only
// cookies that say how long they live; those that end with the session
// (a login without "remember me") would end with this engine too, and an
// engine started again after one died would find the player logged out.
// So the engine tells the control the session cookies it holds whenever
// they change, the control keeps them for as long as the program runs
// (never on disk), and hands them to the next engine before any page.
#pragma once

#include "webkit-host/channel/control_channel.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

class SessionCookies {
public:
    SessionCookies(ControlChannel& channel, WebKitCookieManager* manager);
    ~SessionCookies();
    SessionCookies(const SessionCookies&) = delete;
    SessionCookies& operator=(const SessionCookies&) = delete;

    // Puts back the cookies of `text`, as this engine's or an earlier one's
    // report gave them; `done` runs once the store has them all.
    void Restore(const std::string& text, std::function<void()> done);

private:
    static void OnChanged(WebKitCookieManager* manager, gpointer self);
    static gboolean OnReportTimer(gpointer self);
    static void OnAllCookies(GObject* manager, GAsyncResult* result, gpointer self);
    static void OnCookieAdded(GObject* manager, GAsyncResult* result, gpointer self);
    void Report(const std::string& text);
    void Added();

    ControlChannel& m_channel;
    WebKitCookieManager* m_manager;
    guint m_reportTimer = 0;
    // What the control last heard.
    std::string m_reported;
    GCancellable* m_cancellable;
    int m_adding = 0;
    std::function<void()> m_restored;
};
