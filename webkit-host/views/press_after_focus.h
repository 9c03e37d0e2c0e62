// A press into a view waits until the page knows it has the keyboard. The
// press gives the view's window the input focus, and the window manager
// moves it about as it hears of the press; the window hears of it only
// after the press, and the page later still: a page that asks in its
// mousedown for what only a focused page gets (the pointer's capture)
// would be refused now and then, and for a click that was the first into
// the page nearly always.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

class PressAfterFocus {
public:
    PressAfterFocus() = default;
    ~PressAfterFocus();
    PressAfterFocus(const PressAfterFocus&) = delete;
    PressAfterFocus& operator=(const PressAfterFocus&) = delete;

    // Watches the pointer and keys of `view` in `window`, one view at a
    // time; before anything else of the view's is connected to its events,
    // so that nothing sees an event that waits before it is played again.
    void Watch(GtkWidget* window, WebKitWebView* view);
    // Lets go of the view, dropping whatever it held.
    void Forget();
    // Whether `press`, which reached the view just now, waits: it reaches
    // the view again once the page has the keyboard, a few milliseconds
    // later.
    bool Hold(const GdkEvent* press);
    // A held event is being played again.
    bool IsReplaying() const { return m_replaying; }

private:
    // Plays the held events again, in their order, to the view.
    void Release();
    // Asks the page whether it has the keyboard; every message to the page
    // goes in order, so the answer comes after the news of the focus.
    void AskThePage();
    void Stop();
    // The window and the view have the keyboard, have had it for a moment
    // since the press, and the page was asked after it came.
    bool IsSettled() const;

    static gboolean OnEventBehind(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnActiveChanged(GObject* window, GParamSpec* spec, gpointer self);
    static gboolean OnFocusChanged(GtkWidget* view, GdkEvent* event, gpointer self);
    static gboolean OnAskAgain(gpointer self);
    static gboolean OnGiveUp(gpointer self);
    static void OnAnswer(GObject* view, GAsyncResult* result, gpointer cancellable);

    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    std::vector<GdkEvent*> m_held;
    bool m_replaying = false;
    // When the window or the view last took or lost the keyboard, when the
    // first press held came, and when the page was last asked (monotonic
    // times).
    gint64 m_keyboardSince = 0;
    gint64 m_pressedAt = 0;
    gint64 m_askedAt = 0;
    guint m_askTimer = 0;
    guint m_giveUpTimer = 0;
    // Cancelled once the answer is of no use; it names this object while
    // one is awaited.
    GCancellable* m_question = nullptr;
};
