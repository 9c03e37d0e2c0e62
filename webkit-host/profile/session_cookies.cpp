#include "session_cookies.h"

#include "engine-protocol/engine_protocol.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// A burst of changes (a page setting several cookies) is one report.
constexpr guint kReportDelayMs = 100;

// One cookie a line, its fields apart by tabs, which neither a cookie's
// name nor its value may hold: domain, path, name, value, flags (s secure,
// h script cannot read it), same-site policy.
std::string LineOf(SoupCookie* cookie) {
    std::string flags;
    if (soup_cookie_get_secure(cookie))
        flags += 's';
    if (soup_cookie_get_http_only(cookie))
        flags += 'h';
    return std::string(soup_cookie_get_domain(cookie)) + '\t' + soup_cookie_get_path(cookie) +
           '\t' + soup_cookie_get_name(cookie) + '\t' + soup_cookie_get_value(cookie) + '\t' +
           flags + '\t' + std::to_string(soup_cookie_get_same_site_policy(cookie)) + '\n';
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

// A session cookie from its line; null for a line that is not one.
SoupCookie* CookieOf(const std::string& line) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 6 || f[0].empty() || f[2].empty())
        return nullptr;
    SoupCookie* cookie =
        soup_cookie_new(f[2].c_str(), f[3].c_str(), f[0].c_str(), f[1].c_str(), -1);
    soup_cookie_set_secure(cookie, f[4].find('s') != std::string::npos);
    soup_cookie_set_http_only(cookie, f[4].find('h') != std::string::npos);
    soup_cookie_set_same_site_policy(cookie,
                                     static_cast<SoupSameSitePolicy>(std::atoi(f[5].c_str())));
    return cookie;
}

} // namespace

SessionCookies::SessionCookies(ControlChannel& channel, WebKitCookieManager* manager)
    : m_channel(channel), m_manager(manager), m_cancellable(g_cancellable_new()) {
    g_signal_connect(m_manager, "changed", G_CALLBACK(&SessionCookies::OnChanged), this);
}

SessionCookies::~SessionCookies() {
    g_signal_handlers_disconnect_by_data(m_manager, this);
    if (m_reportTimer)
        g_source_remove(m_reportTimer);
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

void SessionCookies::OnChanged(WebKitCookieManager*, gpointer data) {
    auto* self = static_cast<SessionCookies*>(data);
    if (!self->m_reportTimer)
        self->m_reportTimer = g_timeout_add(kReportDelayMs, &SessionCookies::OnReportTimer, self);
}

gboolean SessionCookies::OnReportTimer(gpointer data) {
    auto* self = static_cast<SessionCookies*>(data);
    self->m_reportTimer = 0;
    webkit_cookie_manager_get_all_cookies(self->m_manager, self->m_cancellable,
                                          &SessionCookies::OnAllCookies, self);
    return G_SOURCE_REMOVE;
}

void SessionCookies::OnAllCookies(GObject* manager, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager),
                                                                  result, &error);
    if (error) {
        // Cancelled: the engine is going.
        g_error_free(error);
        return;
    }
    std::string text;
    for (GList* item = cookies; item; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        if (!soup_cookie_get_expires(cookie))
            text += LineOf(cookie);
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    static_cast<SessionCookies*>(data)->Report(text);
}

void SessionCookies::Report(const std::string& text) {
    if (text == m_reported)
        return;
    if (text.size() > engine::kMaxTextLength) {
        std::fprintf(stderr, "webkit-host: the session cookies are too many to keep\n");
        return;
    }
    m_reported = text;
    m_channel.Send("sessioncookies", {text});
}

void SessionCookies::Restore(const std::string& text, std::function<void()> done) {
    m_restored = std::move(done);
    m_reported = text;
    // One more than the cookies, taken back below: `done` runs once, last.
    ++m_adding;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        SoupCookie* cookie = CookieOf(line);
        if (!cookie)
            continue;
        ++m_adding;
        webkit_cookie_manager_add_cookie(m_manager, cookie, m_cancellable,
                                         &SessionCookies::OnCookieAdded, this);
        soup_cookie_free(cookie);
    }
    Added();
}

void SessionCookies::OnCookieAdded(GObject* manager, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
    if (error) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (cancelled)
            return;
        std::fprintf(stderr, "webkit-host: a session cookie could not be put back\n");
    }
    static_cast<SessionCookies*>(data)->Added();
}

void SessionCookies::Added() {
    if (--m_adding == 0 && m_restored)
        std::exchange(m_restored, nullptr)();
}
