#include "engine_view_events.h"

void DispatchEngineViewEvent(const engine::Message& message, EngineViewEvents& events) {
    const std::string& verb = message.verb;
    const auto& args = message.args;
    if (verb == "committed")
        events.OnCommitted(args[0], args[1]);
    else if (verb == "finished")
        events.OnFinished(args[0]);
    else if (verb == "framecommitted")
        events.OnFrameCommitted(args[0], args[1]);
    else if (verb == "framefinished")
        events.OnFrameFinished(args[0]);
    else if (verb == "notshown")
        events.OnNotShown(args[0], args[1] == "1");
    else if (verb == "hover")
        events.OnHover(args[0]);
    else if (verb == "newwindow")
        events.OnNewWindow(args[0]);
    else if (verb == "failed")
        events.OnFailed(args[0], args[1]);
    else if (verb == "painted")
        events.OnPainted();
    else if (verb == "fullscreen")
        events.OnFullScreen(args[0] == "1");
}
