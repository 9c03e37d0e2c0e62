// The programs the engine draws for, and so the engine's life.
//
// Which engine draws for a program:
// - its own: the program's control starts `webkit-host PORT`, which owns the
//   profile and draws for it;
// - a waiting one: the program's start script starts `webkit-host --waiting`
//   beside Wine, and the program tells it its port (port_rendezvous.h), in
//   a folder that lives only in the user's private folders (the runtime
//   folder, or the program's folder in the user's data folder, never a
//   place others may write in such as /tmp); the engine waits only in one
//   it finds the user's alone, and the program takes only one right in
//   those places, with the script's note of the engine's process (no note,
//   no engine) and the engine's proof on the channel;
// - a joined one: the profile already has an engine (the lock in the
//   profile folder, profile_owner.h), so the engine the program started or
//   found waiting hands the program over to that owner and ends; the owner
//   draws for it on a channel of its own.
//
// An engine passes through these states, in main.cpp:
//   starting  connects to its control (or waits for its port), then tries
//             for the profile's lock; one that cannot open or take the lock
//             at all (too many files open, no permission, a link in its
//             place, a full disk) cannot tell whether another engine writes
//             the profile: it never opens it, says why on its error output
//             and ends, and its program hears no engine (its debugger
//             output says so, as for any engine that does not come);
//   handing   another engine holds the lock: it asks that owner to draw for
//             its control, and waits for the owner's answer or its end (the
//             lock is free then, and it takes it) for as long as its
//             control waits for it (engine-protocol/engine_timing.h: longer
//             for a control that started it than for one that found it
//             waiting); it never opens the profile without the lock;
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
// does not answer its pings by closing the channel, as one that left.
//
// Who may end an owner, and when: only an engine that asked it to draw for
// a copy, and only when all of this holds at once: the owner has answered
// nothing for as long as its own programs wait for a pong (kAnswerLimitMs),
// counted from when this engine asked it; the copy's control still waits
// (it stops listening once an engine is admitted, so an owner that drew for
// the copy before its answer was read is never ended, nor is any owner once
// the copy's wait is over: a waiting engine's program waits less than that
// time, so a waiting engine never ends one); and the process asked still
// holds the lock at that moment (the lock names its holder, and a pidfd
// pins the process between the check and the signal), so that an owner that
// took the lock since is asked in its turn, with a time of its own. An owner
// that answered, whatever it said, is never ended. The engine that ends one
// takes the profile and draws for its copy.
#pragma once

#include "engine_profile.h"
#include "webkit-host/channel/control_channel.h"
#include "webkit-host/page_engine.h"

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
