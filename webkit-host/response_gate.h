// Holds a view's pages between their answers and their commits. The control
// hears of a navigation as committed the moment a frame's answer is in (the
// main frame's or an inner one's), and says whether the page may go on: a
// view that is stopped meanwhile (the portal handing a picked server to the
// game window) never commits the page, so none of its scripts runs, nothing
// of it is fetched, no socket opens and no sound plays there.
//
// The control answers every commit it is told of with one go, in the order
// told. So each commit told keeps its place until its go comes, even once
// its page is dropped or was never held (a page from the history): a go
// never lets through a page the control has not yet heard of. A place whose
// go never comes is given up after a while, and a page held that long goes
// on: a control that does not answer does not hold the view for good.
#pragma once

#include <webkit2/webkit2.h>

#include <list>
#include <string>

class ResponseGate {
public:
    ResponseGate() = default;
    ~ResponseGate();
    ResponseGate(const ResponseGate&) = delete;
    ResponseGate& operator=(const ResponseGate&) = delete;

    // Takes the decision of a frame's answer; the address it answers for,
    // which the control is to be told. A main frame's answer drops what is
    // held before it: the page it replaces, and that page's frames.
    std::string Hold(WebKitWebView* view, WebKitResponsePolicyDecision* decision);
    // A commit told with nothing held for it: its go lets nothing through.
    void Expect();
    // The control's go for the oldest commit told: that page commits, if
    // the view can show it.
    void Open();
    // The control stopped the view or sent it elsewhere: every page held is
    // dropped.
    void Close();

private:
    struct Held {
        ResponseGate* gate;
        WebKitResponsePolicyDecision* decision; // none for a commit told only
        bool showable;
        guint timer;
    };
    static gboolean OnTimeout(gpointer held);
    static void Decide(Held& held, bool use);
    void Arm(Held& held);

    std::list<Held> m_held; // oldest first
};
