// A view's frames' documents complete, as the platform's control reports it
// for them (their navigations are reported from their answers, which the
// view holds). WebKit reports only the main frame's loads to the program
// that embeds it, so a small script of the engine's own, in a script world
// of its own that the pages cannot reach, tells from inside each frame.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

class FrameReports {
public:
    // `tell` hears "framefinished" with the frame's address.
    using Tell = std::function<void(const char* verb, const std::string& url)>;
    FrameReports(WebKitWebView* view, Tell tell);
    ~FrameReports();
    FrameReports(const FrameReports&) = delete;
    FrameReports& operator=(const FrameReports&) = delete;

private:
    static void OnMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                          gpointer self);

    WebKitUserContentManager* m_content;
    Tell m_tell;
};
