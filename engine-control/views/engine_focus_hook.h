// Giving the keyboard back from the page engine. A click into a page gives
// the engine's X window the input focus, and nothing on this thread hears
// of it; a click that reaches a window of this thread was not in an
// engine's window, so the keyboard belongs to the host's windows again.
#pragma once

#include <windows.h>

class EngineKeyboardHolder {
public:
    // The view window whose clicks are passed on to the engine instead.
    virtual HWND KeyboardViewWindow() const = 0;
    // A click reached another window of the thread than any view window.
    virtual void GiveBackKeyboard() = 0;
    // A click reached the surface of the view window's own top-level
    // window, which takes no focus: the keyboard stays with the page if it
    // had it, although the window system moved it.
    virtual void KeepKeyboard() = 0;

protected:
    ~EngineKeyboardHolder() = default;
};

// Tells `holder` of the thread's clicks elsewhere until it stops watching;
// the thread's mouse hook is in place while any holder watches.
void WatchClicksFor(EngineKeyboardHolder* holder);
void StopWatchingClicksFor(EngineKeyboardHolder* holder);
