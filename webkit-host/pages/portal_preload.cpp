#include "portal_preload.h"

#include <cstdio>
#include <utility>

namespace {

// A dropped page's load that does not say it ended is not waited for longer.
constexpr guint kEndWaitMs = 1000;

} // namespace

PortalPreload::PortalPreload(WebKitWebView* view, std::string uri, guint freshForMs)
    : m_view(view), m_uri(std::move(uri)), m_freshForMs(freshForMs) {
    // Connected before any view of the control's: while the page is the
    // preload's, its answers and failures stop here.
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&PortalPreload::OnDecidePolicy), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&PortalPreload::OnLoadFailed), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&PortalPreload::OnLoadChanged), this);
    webkit_web_view_load_uri(m_view, m_uri.c_str());
}

PortalPreload::~PortalPreload() {
    if (!m_view)
        return;
    Drop();
    LetGo();
}

bool PortalPreload::Fits(const std::string& uri) const {
    return m_view && !m_dropped && uri == m_uri;
}

std::vector<engine::Message> PortalPreload::Take(ResponseGate& gate) {
    // Each commit told keeps its place, under the serial of the view's gate.
    for (engine::Message& event : m_events) {
        long long serial = 0;
        engine::ParseInteger(event.args.back(), 1, engine::kMaxSerial, serial);
        event.args.back() = std::to_string(gate.TakeOver(m_gate, serial));
    }
    LetGo();
    return std::exchange(m_events, {});
}

void PortalPreload::Drop() {
    if (std::exchange(m_dropped, true))
        return;
    m_gate.Close();
    webkit_web_view_stop_loading(m_view);
    m_events.clear();
}

void PortalPreload::Drop(std::function<void()> ended) {
    m_onEnded = std::move(ended);
    Drop();
    if (!m_endTimer && webkit_web_view_is_loading(m_view))
        m_endTimer = g_timeout_add(kEndWaitMs, &PortalPreload::OnEndOverdue, this);
    else if (!webkit_web_view_is_loading(m_view))
        Ended();
}

void PortalPreload::Ended() {
    if (m_endTimer)
        g_source_remove(m_endTimer);
    m_endTimer = 0;
    // Last: whoever waits may let go of the preload here.
    if (m_onEnded)
        std::exchange(m_onEnded, nullptr)();
}

void PortalPreload::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<PortalPreload*>(data);
    if (event != WEBKIT_LOAD_FINISHED || !self->m_endTimer)
        return;
    // Once every handler of this end has run: the view's own ignore it only
    // while the preload is there.
    g_source_remove(self->m_endTimer);
    self->m_endTimer = g_idle_add(&PortalPreload::OnEndOverdue, self);
}

gboolean PortalPreload::OnEndOverdue(gpointer data) {
    auto* self = static_cast<PortalPreload*>(data);
    self->m_endTimer = 0;
    self->Ended();
    return G_SOURCE_REMOVE;
}

void PortalPreload::LetGo() {
    for (guint* timer : {&m_staleTimer, &m_endTimer}) {
        if (*timer)
            g_source_remove(*timer);
        *timer = 0;
    }
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_view = nullptr;
}

gboolean PortalPreload::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* self = static_cast<PortalPreload*>(data);
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (self->m_dropped) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Nothing of the page commits before a frame of it does, so the first
    // answer is the page's own; a program that takes the page hears of it
    // as it would have heard of its own load.
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    // What the view would not show is its own load's to refuse, as it does.
    if (!ResponseGate::Shows(view, response)) {
        self->Drop();
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(answer);
    const char* uri = webkit_uri_response_get_uri(response);
    const ResponseGate::Serial serial = self->m_gate.Hold(answer);
    self->m_events.push_back(
        {main ? "committed" : "framecommitted", {uri ? uri : "", std::to_string(serial)}});
    if (main && !self->m_staleTimer)
        self->m_staleTimer = g_timeout_add(self->m_freshForMs, &PortalPreload::OnStale, self);
    return TRUE;
}

gboolean PortalPreload::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                     gpointer data) {
    auto* self = static_cast<PortalPreload*>(data);
    // A page that did not load is none to take: the program's own load
    // meets the failure and tries again as it always does.
    if (!self->m_dropped)
        std::fprintf(stderr, "webkit-host: the portal's preload failed: %s\n", error->message);
    self->Drop();
    return TRUE;
}

gboolean PortalPreload::OnStale(gpointer data) {
    auto* self = static_cast<PortalPreload*>(data);
    self->m_staleTimer = 0;
    self->Drop();
    return G_SOURCE_REMOVE;
}
