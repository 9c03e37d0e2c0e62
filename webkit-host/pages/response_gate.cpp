#include "response_gate.h"

#include <algorithm>
#include <cstring>

namespace {

// How long a page waits for its go.
constexpr guint kAnswerTimeoutMs = 10000;

// The disposition of an answer to be saved rather than shown.
constexpr char kAttachment[] = "attachment";

} // namespace

ResponseGate::~ResponseGate() {
    Close();
}

bool ResponseGate::Shows(WebKitWebView* view, WebKitURIResponse* response) {
    const char* mime = webkit_uri_response_get_mime_type(response);
    if (!webkit_web_view_can_show_mime_type(view, mime ? mime : ""))
        return false;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!disposition)
        return true;
    while (*disposition == ' ' || *disposition == '\t')
        ++disposition;
    const std::size_t length = std::strlen(kAttachment);
    const char after = disposition[std::min(length, std::strlen(disposition))];
    return g_ascii_strncasecmp(disposition, kAttachment, length) != 0 ||
           (after != '\0' && after != ';' && after != ' ' && after != '\t');
}

ResponseGate::Serial ResponseGate::Hold(WebKitResponsePolicyDecision* decision) {
    // A new page drops the one it replaces, as the engine itself drops a
    // load that another replaces.
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision))
        Close();
    const Serial serial = ++m_lastSerial;
    Held& held = m_held[serial];
    held = Held{this, serial, WEBKIT_RESPONSE_POLICY_DECISION(g_object_ref(decision)), 0};
    held.timer = g_timeout_add(kAnswerTimeoutMs, &ResponseGate::OnTimeout, &held);
    return serial;
}

void ResponseGate::Open(Serial serial) {
    const auto held = m_held.find(serial);
    if (held != m_held.end())
        Decide(held, true);
}

void ResponseGate::Close() {
    while (!m_held.empty())
        Decide(m_held.begin(), false);
}

ResponseGate::Serial ResponseGate::TakeOver(ResponseGate& other, Serial serial) {
    const Serial taken = ++m_lastSerial;
    const auto found = other.m_held.find(serial);
    if (found == other.m_held.end())
        return taken; // a go for it finds nothing here either
    if (found->second.timer)
        g_source_remove(found->second.timer);
    Held& held = m_held[taken];
    held = Held{this, taken, found->second.decision, 0};
    other.m_held.erase(found);
    held.timer = g_timeout_add(kAnswerTimeoutMs, &ResponseGate::OnTimeout, &held);
    return taken;
}

gboolean ResponseGate::OnTimeout(gpointer data) {
    auto* held = static_cast<Held*>(data);
    held->timer = 0;
    // The page goes on; a go that still comes for it finds nothing.
    ResponseGate& gate = *held->gate;
    gate.Decide(gate.m_held.find(held->serial), true);
    return G_SOURCE_REMOVE;
}

void ResponseGate::Decide(std::map<Serial, Held>::iterator held, bool use) {
    if (held->second.timer)
        g_source_remove(held->second.timer);
    // Forgotten first: what the decision sets off may come back here.
    const Held page = held->second;
    m_held.erase(held);
    if (use)
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(page.decision));
    else
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(page.decision));
    g_object_unref(page.decision);
}
