// Holds a view's pages between their answers and their commits. The control
// hears of a navigation as committed the moment a frame's answer is in (the
// main frame's or an inner one's), and says whether the page may go on: a
// view that is stopped meanwhile (the portal handing a picked server to the
// game window) never commits the page, so none of its scripts runs, nothing
// of it is fetched, no socket opens and no sound plays there.
//
// Each commit told has a serial of its own, and the control's go names it:
// a go lets through the one page it answers and nothing else. A go that
// comes late (its page already dropped, or gone on by itself), twice, or
// for a commit that held nothing (a page from the history) finds no page
// and does nothing, so no go ever lets through a page the control has not
// yet heard of. A page whose go does not come within a while goes on: a
// control that does not answer does not hold the view for good.
#pragma once

#include <webkit2/webkit2.h>

#include <map>

class ResponseGate {
public:
    // Serials are never 0 and rise within the gate.
    using Serial = long long;

    ResponseGate() = default;
    ~ResponseGate();
    ResponseGate(const ResponseGate&) = delete;
    ResponseGate& operator=(const ResponseGate&) = delete;

    // Whether the view shows `response` as a page: neither an attachment
    // nor of a type the view cannot show. Nothing else is held.
    static bool Shows(WebKitWebView* view, WebKitURIResponse* response);
    // Takes the decision of a frame's answer and gives the serial of its
    // commit. A main frame's answer drops what is held before it: the page
    // it replaces, and that page's frames.
    Serial Hold(WebKitResponsePolicyDecision* decision);
    // The serial of a commit told with nothing held for it.
    Serial Expect() { return ++m_lastSerial; }
    // The control's go for the commit of `serial`: that page commits, if it
    // is still held.
    void Open(Serial serial);
    // The control stopped the view or sent it elsewhere: every page held is
    // dropped.
    void Close();
    // Takes over the page `other` holds under `serial`, as if told here,
    // waiting its whole time afresh: the serial of its commit here.
    Serial TakeOver(ResponseGate& other, Serial serial);

private:
    struct Held {
        ResponseGate* gate;
        Serial serial;
        WebKitResponsePolicyDecision* decision;
        guint timer;
    };
    static gboolean OnTimeout(gpointer held);
    // Uses or ignores the decision and forgets the page.
    void Decide(std::map<Serial, Held>::iterator held, bool use);

    std::map<Serial, Held> m_held;
    Serial m_lastSerial = 0;
};
