// Holds a view's page between its answer and its commit. The control hears
// of the navigation as committed the moment the main frame's answer is in,
// and says whether the page may go on: a view that is stopped meanwhile
// (the portal handing a picked server to the game window) never commits
// the page, so none of its scripts runs, nothing of it is fetched, no
// socket opens and no sound plays there.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

class ResponseGate {
public:
    ResponseGate() = default;
    ~ResponseGate();
    ResponseGate(const ResponseGate&) = delete;
    ResponseGate& operator=(const ResponseGate&) = delete;

    // Takes the decision of a main frame's answer; the address it answers
    // for, which the control is to be told.
    std::string Hold(WebKitWebView* view, WebKitResponsePolicyDecision* decision);
    bool IsHolding() const { return m_decision != nullptr; }
    // The control's go: the page commits, if the view can show it.
    void Open();
    // The control stopped the view: the page is dropped.
    void Close();

private:
    static gboolean OnTimeout(gpointer self);
    void Release();

    WebKitResponsePolicyDecision* m_decision = nullptr;
    bool m_showable = false;
    guint m_timer = 0;
};
