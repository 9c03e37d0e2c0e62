#include "frame_reports.h"

namespace {

constexpr char kWorld[] = "tk-frames";
constexpr char kHandler[] = "frame";
// Runs as each frame's document begins, never in the main frame's.
constexpr char kScript[] =
    "if (window !== window.top) {"
    "  window.addEventListener('load', function () {"
    "    window.webkit.messageHandlers.frame.postMessage('f ' + location.href); });"
    "}";

} // namespace

FrameReports::FrameReports(WebKitWebView* view, Tell tell)
    : m_content(webkit_web_view_get_user_content_manager(view)), m_tell(std::move(tell)) {
    webkit_user_content_manager_register_script_message_handler_in_world(m_content, kHandler,
                                                                         kWorld);
    g_signal_connect(m_content, "script-message-received::frame",
                     G_CALLBACK(&FrameReports::OnMessage), this);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);
}

FrameReports::~FrameReports() {
    g_signal_handlers_disconnect_by_data(m_content, this);
}

void FrameReports::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                             gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    gchar* text = jsc_value_to_string(value);
    const std::string message = text ? text : "";
    g_free(text);
    if (message.size() < 2 || message[1] != ' ')
        return;
    if (message[0] == 'f')
        static_cast<FrameReports*>(data)->m_tell("framefinished", message.substr(2));
}
