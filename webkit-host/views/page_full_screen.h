// A page's requests for the whole screen. Where the control lets the page
// have it, the view's element goes full screen inside the view, and the
// control hears of it so that its window can cover the screen; the engine
// never touches a window of its own for it. Where it does not, the page
// finds full screen not enabled and a request refused, as in a document
// that may not have it. Where it does, the page hears of the change once
// it has its new size, as in a browser. Escape, which ends the full
// screen, lets go of the pointer's capture too, as in a browser.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

class PageFullScreen {
public:
    // `tell` hears true when the page has taken the screen, false when it
    // has given it back.
    using Tell = std::function<void(bool full)>;
    PageFullScreen(WebKitWebView* view, Tell tell);
    ~PageFullScreen();
    PageFullScreen(const PageFullScreen&) = delete;
    PageFullScreen& operator=(const PageFullScreen&) = delete;

    // Refused until the control allows it.
    void Allow(bool allowed);

private:
    static gboolean OnEnter(WebKitWebView* view, gpointer self);
    static gboolean OnLeave(WebKitWebView* view, gpointer self);
    static gboolean OnKeyPress(GtkWidget* view, GdkEvent* event, gpointer self);

    WebKitWebView* m_view; // held: the view may go with its window first
    WebKitUserScript* m_refusal;
    WebKitUserScript* m_order; // the page's news of a change waits for its size
    Tell m_tell;
    bool m_full = false;
};
