// The programs the engine draws for: the one that started it, and any
// other copy of it whose engine joined this one, each on a channel of its
// own with views of its own, all with the engine's one profile. The engine
// ends when the last of them has left.
#pragma once

#include "control_channel.h"
#include "engine_profile.h"
#include "page_engine.h"

#include <glib.h>

#include <list>
#include <memory>
#include <string>

class Programs {
public:
    explicit Programs(EngineProfile& profile) : m_profile(profile) {}
    ~Programs();
    Programs(const Programs&) = delete;
    Programs& operator=(const Programs&) = delete;

    // Draws for the control at the other end of `channel`, proving `token`
    // to it at once (the token is wiped then).
    void Serve(std::unique_ptr<ControlChannel> channel, std::string& token);
    // The same for a control on 127.0.0.1:`port`; false when it cannot be
    // reached.
    bool Join(int port, std::string& token);

private:
    struct Program {
        std::unique_ptr<ControlChannel> channel;
        std::unique_ptr<PageEngine> engine;
        bool leaving = false;
    };
    void OnCommand(Program& program, const engine::Message& command);
    // The program said quit or closed its channel: it goes once the loop
    // is out of its handlers.
    void Leave(Program& program);
    static gboolean OnLeft(gpointer self);

    EngineProfile& m_profile;
    std::list<Program> m_programs;
    guint m_sweep = 0;
};
