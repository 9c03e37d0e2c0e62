// The programs the engine draws for, and so the engine's life.
//
// Which engine draws for a program:
// - its own: the program's control starts `webkit-host PORT`, which owns the
//   profile and draws for it;
// - a waiting one: the program's start script starts `webkit-host --waiting`
//   beside Wine, and the program tells it its port (port_rendezvous.h);
// - a joined one: the profile already has an engine (the lock in the
//   profile folder, profile_owner.h), so the engine the program started or
//   found waiting hands the program over to that owner and ends; the owner
//   draws for it on a channel of its own.
//
// An engine passes through these states, in main.cpp:
//   starting  connects to its control (or waits for its port), then tries
//             for the profile's lock;
//   handing   another engine holds the lock: it asks that owner to draw for
//             its control, and waits for the owner's answer or its end (the
//             lock is free then, and it takes it) for as long as its
//             control waits for it; it never opens the profile without
//             the lock;
//   serving   it holds the lock, has opened the profile, and draws for every
//             program here, each with views of its own;
//   ending    the last program has left and none is expected: the main loop
//             ends, the profile is closed, the lock goes last.
//
// Who ends it: the programs, and nobody else while it answers. A program
// leaves by saying quit, by closing its channel, or by being cut off when it
// stops reading (the channel's queue is bounded; control_channel.h); its
// views go with it, and the others draw on. A waiting engine's give-up (no program came in time)
// and a port it cannot reach end only the wait: the engine ends then only
// when it draws for nobody else. The program's control drops an engine that
// does not answer its pings by closing the channel, as one that left; an
// owner that answers no join for 6 s (stopped or stuck, and so being
// replaced by its own programs too) is ended by the engine that asked, which
// then takes the profile.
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

    // Draws for the control at the other end of `channel` once each has
    // proven `token` to the other (the token is wiped here).
    void Serve(std::unique_ptr<ControlChannel> channel, std::string& token);
    // The same for a control on 127.0.0.1:`port`; false when it cannot be
    // reached.
    bool Join(int port, std::string& token);

    // A program is on its way (the one a waiting engine waits for): the
    // engine stays, even with nobody to draw for, until Arrived.
    void Expect() { m_expected = true; }
    // It came, or will not: the engine ends once nobody is left.
    void Arrived();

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
    void EndWhenIdle();

    EngineProfile& m_profile;
    std::list<Program> m_programs;
    bool m_expected = false;
    guint m_sweep = 0;
};
