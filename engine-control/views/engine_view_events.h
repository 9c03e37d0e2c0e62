// The engine's lines for one view, each handed to the handler of its verb.
#pragma once

#include "engine-protocol/engine_protocol.h"

#include <string>

class EngineViewEvents {
public:
    // A navigation committed: the view shows `url` now, once the go that
    // names `serial` is sent.
    virtual void OnCommitted(const std::string& url, const std::string& serial) = 0;
    // The page at `url` finished loading.
    virtual void OnFinished(const std::string& url) = 0;
    // A frame of the page began its document at `url` (held as the page's
    // own is, until the go that names `serial`), or completed it.
    virtual void OnFrameCommitted(const std::string& url, const std::string& serial) = 0;
    virtual void OnFrameFinished(const std::string& url) = 0;
    // An answer for `url` was not shown, and not saved either: the page's
    // own when `page`, a frame's otherwise.
    virtual void OnNotShown(const std::string& url, bool page) = 0;
    // The pointer is over the link `link`, or over none when it is empty.
    virtual void OnHover(const std::string& link) = 0;
    // A page asked for `url` in a window of its own.
    virtual void OnNewWindow(const std::string& url) = 0;
    // Loading `url` failed for `reason`.
    virtual void OnFailed(const std::string& url, const std::string& reason) = 0;
    // The engine has drawn the page for the first time.
    virtual void OnPainted() = 0;
    // The page took the whole screen, or gave it back.
    virtual void OnFullScreen(bool full) = 0;

protected:
    ~EngineViewEvents() = default;
};

// Hands `message`, a known event of a view with its view id taken off, to
// the handler of its verb.
void DispatchEngineViewEvent(const engine::Message& message, EngineViewEvents& events);
