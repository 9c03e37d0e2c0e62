// What the view's page does, as the control hears of it: its loads, their
// answers held for the control's go, its links, its windows and dialogs.
#include "embedded_view.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// A failure's reason is for a log line, not a page's essay.
constexpr std::size_t kMaxReasonLength = 1024;

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string_view Cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

const char* RequestUri(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

} // namespace

// No server's address is anywhere near as long; a page that makes one up
// is not followed.
bool EmbeddedView::IsCarriable(const char* uri) {
    return !uri || std::strlen(uri) <= engine::kMaxTextLength;
}

void EmbeddedView::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    if (self->m_preload)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) {
        self->m_loadFailed = false;
        self->m_committedTold = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        self->m_watchdog.StopWatchingLoad();
        // A page with no answer to wait for (an empty one, one from the
        // history) is told now.
        if (!std::exchange(self->m_committedTold, false))
            self->Tell("committed", {uri ? uri : "", std::to_string(self->m_gate.Expect())});
        self->m_onCommitted();
    } else if (event == WEBKIT_LOAD_FINISHED && !self->m_loadFailed) {
        self->Tell("finished", {uri ? uri : ""});
        self->m_paintPending = true;
        gtk_widget_queue_draw(GTK_WIDGET(view));
    }
}

gboolean EmbeddedView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer data) {
    // A load that was stopped or replaced did not fail.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    // The failure is the control's to report; no error page of the engine's
    // own is loaded, so a page that never loads never completes a navigation.
    auto* self = static_cast<EmbeddedView*>(data);
    self->m_watchdog.StopWatchingLoad();
    self->m_loadFailed = true;
    self->Tell("failed", {uri ? uri : "", Cut(error->message, kMaxReasonLength)});
    return TRUE;
}

void EmbeddedView::OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint,
                                        gpointer data) {
    auto* self = static_cast<EmbeddedView*>(data);
    const char* link = webkit_hit_test_result_context_is_link(hit)
                           ? webkit_hit_test_result_get_link_uri(hit)
                           : nullptr;
    const std::string hovered = link ? link : "";
    if (hovered == self->m_hoveredLink)
        return;
    self->m_hoveredLink = hovered;
    // A status text may be cut; it still says which link is pointed at.
    self->Tell("hover", {Cut(hovered, engine::kMaxTextLength)});
}

gboolean EmbeddedView::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return static_cast<EmbeddedView*>(data)->DecideOnAnswer(
            view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // An address too long to report is not gone to: the view would commit a
    // page whose address the control can never be told.
    if (!IsCarriable(RequestUri(action))) {
        std::fprintf(stderr, "webkit-host: view %s: not following an address of %zu bytes\n",
                     static_cast<EmbeddedView*>(data)->m_id.c_str(),
                     std::strlen(RequestUri(action)));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    // A page's new window is the control's to decide on: it is reported and
    // never opened here.
    static_cast<EmbeddedView*>(data)->ReportNewWindow(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean EmbeddedView::DecideOnAnswer(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    // Only the answers of frames' documents come here: the page's own parts
    // are the engine's to fetch.
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (!IsCarriable(webkit_uri_response_get_uri(response))) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    }
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    const char* uri = webkit_uri_response_get_uri(response);
    if (!ResponseGate::Shows(view, response)) {
        RefuseAnswer(decision, uri ? uri : "", main);
        return TRUE;
    }
    const ResponseGate::Serial serial = m_gate.Hold(decision);
    m_committedTold = m_committedTold || main;
    Tell(main ? "committed" : "framecommitted", {uri ? uri : "", std::to_string(serial)});
    return TRUE;
}

void EmbeddedView::RefuseAnswer(WebKitResponsePolicyDecision* decision, const char* uri,
                                bool main) {
    // The program has nowhere to put a download, and the player never asked
    // for one to be saved: it is not fetched at all. The page shown stays,
    // and the end of the load that brought the answer is no page's end.
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (main) {
        m_watchdog.StopWatchingLoad();
        m_loadFailed = true;
    }
    Tell("notshown", {uri, main ? "1" : "0"});
}

GtkWidget* EmbeddedView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    // A script's window.open: reported as a link's new window is. No view
    // is made here, so the page's call gets no window.
    static_cast<EmbeddedView*>(data)->ReportNewWindow(action);
    return nullptr;
}

void EmbeddedView::ReportNewWindow(WebKitNavigationAction* action) {
    // Only a window that the player's click (or key) asked for is reported,
    // and only one per press: a click whose handler opens a hundred windows
    // asks for one. One that a page opens by itself is a pop-up. The rest
    // are dropped without a word.
    if (!webkit_navigation_action_is_user_gesture(action) || !m_gestureUnspent)
        return;
    const char* uri = RequestUri(action);
    if (!IsCarriable(uri))
        return;
    m_gestureUnspent = false;
    Tell("newwindow", {uri ? uri : ""});
}

gboolean EmbeddedView::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    // No page's dialog is ever shown: it would wait for the player inside a
    // launcher's window, and a page that raises them in a loop would hold
    // the view for good. Each is answered at once, as if dismissed, except
    // that leaving a page is always allowed; a silent view (the control's
    // "silent") is therefore no different.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    default:
        break;
    }
    static_cast<EmbeddedView*>(data)->m_watchdog.CountDialog();
    return TRUE;
}
