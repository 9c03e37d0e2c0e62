#include "response_gate.h"

namespace {

// How long a page waits for its go, and a commit told for its go.
constexpr guint kAnswerTimeoutMs = 10000;

} // namespace

ResponseGate::~ResponseGate() {
    for (Held& held : m_held) {
        Decide(held, false);
        if (held.timer)
            g_source_remove(held.timer);
    }
}

std::string ResponseGate::Hold(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    // A new page drops the one it replaces, as the engine itself drops a
    // load that another replaces.
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision))
        Close();
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* mime = webkit_uri_response_get_mime_type(response);
    Held& held = m_held.emplace_back(Held{this, nullptr, false, 0});
    held.decision = WEBKIT_RESPONSE_POLICY_DECISION(g_object_ref(decision));
    held.showable = webkit_web_view_can_show_mime_type(view, mime ? mime : "");
    Arm(held);
    const char* uri = webkit_uri_response_get_uri(response);
    return uri ? uri : "";
}

void ResponseGate::Expect() {
    Arm(m_held.emplace_back(Held{this, nullptr, false, 0}));
}

void ResponseGate::Open() {
    if (m_held.empty())
        return;
    Held& oldest = m_held.front();
    Decide(oldest, true);
    if (oldest.timer)
        g_source_remove(oldest.timer);
    m_held.pop_front();
}

void ResponseGate::Close() {
    for (Held& held : m_held)
        Decide(held, false);
}

void ResponseGate::Arm(Held& held) {
    held.timer = g_timeout_add(kAnswerTimeoutMs, &ResponseGate::OnTimeout, &held);
}

gboolean ResponseGate::OnTimeout(gpointer data) {
    auto* held = static_cast<Held*>(data);
    held->timer = 0;
    if (held->decision) {
        // The page goes on; its go may still come, and takes its place.
        Decide(*held, true);
        held->gate->Arm(*held);
        return G_SOURCE_REMOVE;
    }
    std::list<Held>& all = held->gate->m_held;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (&*it == held) {
            all.erase(it);
            break;
        }
    }
    return G_SOURCE_REMOVE;
}

void ResponseGate::Decide(Held& held, bool use) {
    if (!held.decision)
        return;
    // What the view cannot show it does not fetch either: the program has
    // nowhere to put a download.
    if (use && held.showable)
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(held.decision));
    else
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(held.decision));
    g_object_unref(held.decision);
    held.decision = nullptr;
}
