// A press into a view whose window does not have the keyboard yet waits
// until the page knows it has it. The press gives the window the input
// focus, but the window hears of it only after the press, and the page
// later still: a page that asks in its mousedown for what only a focused
// page gets (the pointer's capture) would be refused for a click that was
// the first into the page.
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

    // Watches the pointer of `view` in `window`; one view at a time.
    void Watch(GtkWidget* window, WebKitWebView* view);
    // Lets go of the view, dropping whatever it held.
    void Forget();
    // Whether `press`, which reached the view just now, before the view
    // takes the keyboard for it, waits; it reaches the view again once the
    // page has the keyboard.
    bool Hold(const GdkEvent* press);

private:
    // Plays the held events again, in their order, to the view.
    void Release();
    // Asks the page whether it has the keyboard; every message to the page
    // goes in order, so the answer comes after the news of the focus.
    void AskThePage();
    void Stop();
    // The window and the view have the keyboard, as the toolkit knows it.
    bool HasKeyboard() const;

    static gboolean OnPointerEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnActiveChanged(GObject* window, GParamSpec* spec, gpointer self);
    static gboolean OnFocusIn(GtkWidget* view, GdkEvent* event, gpointer self);
    static gboolean OnAskAgain(gpointer self);
    static gboolean OnGiveUp(gpointer self);
    static void OnAnswer(GObject* view, GAsyncResult* result, gpointer cancellable);

    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    std::vector<GdkEvent*> m_held;
    bool m_replaying = false;
    // When the window or the view last took the keyboard (a monotonic time).
    gint64 m_keyboardSince = 0;
    guint m_askTimer = 0;
    guint m_giveUpTimer = 0;
    // Cancelled once the answer is of no use; it names this object while
    // one is awaited.
    GCancellable* m_question = nullptr;
};
