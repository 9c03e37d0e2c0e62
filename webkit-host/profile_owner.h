// One engine per profile. The cookie store and the caches are files that
// one engine at a time may write: two engines on one store lose cookies
// when both write at once (the store answers "database is locked" and the
// cookie is dropped). So the first engine of a profile owns it, holding a
// lock on a file in it for as long as it runs, and the engine that a second
// copy of the program starts does not open the profile at all: it hands
// its control's port and launch token to the owner over a socket in the
// profile folder (which only this user may enter), and the owner draws for
// that copy too. An engine that cannot reach the owner waits for its answer
// or its end (the lock is free then): it never opens the profile without
// holding the lock.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

class ProfileOwner {
public:
    // Draws for the control on `port`, proving `token`; false when it could
    // not reach it.
    using JoinHandler = std::function<bool(int port, std::string& token)>;

    // For the profile whose data folder is `folder`.
    explicit ProfileOwner(const std::string& folder);
    ~ProfileOwner();
    ProfileOwner(const ProfileOwner&) = delete;
    ProfileOwner& operator=(const ProfileOwner&) = delete;

    // Takes the profile when no engine has it, and from then on hands each
    // engine that joins to `onJoin`, on the main loop. False when another
    // engine owns it.
    bool TryOwn(JoinHandler onJoin);
    enum class Joining {
        kJoined,   // the owner has proven the token to the control
        kNoOwner,  // nobody listens: the owner is gone, or on its way out
        kRefused,  // the owner could not reach the control
        kNoAnswer, // the owner did not answer by the deadline
    };
    // Asks the owner to draw for the control on `port` with `token`, and
    // waits for its answer until `deadline` (g_get_monotonic_time's): an
    // owner that is stopped or busy answers when it runs again.
    Joining Join(int port, const std::string& token, gint64 deadline) const;
    // Ends the engine that holds the profile: one that answers no join for
    // long is stopped or stuck, and would keep every copy from drawing.
    void EndOwner() const;

private:
    bool Listen();
    static gboolean OnJoinRequest(GIOChannel* source, GIOCondition condition, gpointer self);
    void Serve(int client);

    std::string m_lockPath;
    std::string m_socketPath;
    int m_lock = -1;
    int m_listener = -1;
    guint m_watch = 0;
    JoinHandler m_onJoin;
};
