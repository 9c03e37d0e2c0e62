#include "response_gate.h"

namespace {

// A control that never answers (its channel gone) does not hold the page
// for good.
constexpr guint kAnswerTimeoutMs = 10000;

} // namespace

ResponseGate::~ResponseGate() {
    Close();
}

std::string ResponseGate::Hold(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    // A second answer before the first was decided: the first is dropped,
    // as the engine itself drops a load that another replaces.
    Close();
    m_decision = WEBKIT_RESPONSE_POLICY_DECISION(g_object_ref(decision));
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* mime = webkit_uri_response_get_mime_type(response);
    m_showable = webkit_web_view_can_show_mime_type(view, mime ? mime : "");
    m_timer = g_timeout_add(kAnswerTimeoutMs, &ResponseGate::OnTimeout, this);
    const char* uri = webkit_uri_response_get_uri(response);
    return uri ? uri : "";
}

void ResponseGate::Open() {
    if (!m_decision)
        return;
    // What the view cannot show it does not fetch either: the program has
    // nowhere to put a download.
    if (m_showable)
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(m_decision));
    else
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(m_decision));
    Release();
}

void ResponseGate::Close() {
    if (!m_decision)
        return;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(m_decision));
    Release();
}

gboolean ResponseGate::OnTimeout(gpointer data) {
    auto* self = static_cast<ResponseGate*>(data);
    self->m_timer = 0;
    self->Open();
    return G_SOURCE_REMOVE;
}

void ResponseGate::Release() {
    if (m_timer)
        g_source_remove(m_timer);
    m_timer = 0;
    g_object_unref(m_decision);
    m_decision = nullptr;
}
