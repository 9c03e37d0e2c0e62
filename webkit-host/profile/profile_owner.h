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
// holding the lock, nor when the lock cannot be made at all.
//
// The lock and the socket are reached through the profile folder as it was
// opened, never by its path again; the socket's address is kept short
// whatever the folder's path (a Unix socket's path has room for 107 bytes).
#pragma once

#include <glib.h>
#include <sys/types.h>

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

    enum class Owning {
        kOwner,      // this engine holds the lock now
        kOtherOwner, // another engine holds it
        kNoLock,     // the lock cannot be made (said on the error output)
    };
    // Takes the profile when no engine has it, and from then on hands each
    // engine that joins to `onJoin`, on the main loop.
    Owning TryOwn(JoinHandler onJoin);
    enum class Joining {
        kJoined,   // the owner has proven the token to the control
        kNoOwner,  // nobody listens: the owner is gone, or on its way out
        kRefused,  // the owner could not reach the control
        kNoAnswer, // the owner did not answer in time
    };
    struct Asked {
        Joining joining = Joining::kNoOwner;
        pid_t owner = 0;    // the process that took the request
        gint64 askedAt = 0; // when it had it (g_get_monotonic_time's)
    };
    // Asks the owner to draw for the control on `port` with `token`, and
    // waits for its answer for `answerLimitUs` from the moment it was asked,
    // but not past `deadline`: an owner that is stopped or busy answers when
    // it runs again.
    Asked Join(int port, const std::string& token, gint64 answerLimitUs, gint64 deadline) const;
    // Ends `owner`, which was asked and answered nothing in its time, only
    // while it still holds the profile's lock: a late owner that took the
    // lock since is another. Whether it was ended.
    bool EndOwner(pid_t owner) const;

private:
    bool Listen();
    static gboolean OnJoinRequest(GIOChannel* source, GIOCondition condition, gpointer self);
    void Serve(int client);
    // The socket's address: its path in the folder, or, when that is too
    // long, the same file through this process's handle on the folder.
    bool SocketAddress(struct sockaddr_un& address) const;
    Owning TakeLock();

    std::string m_folderPath;
    int m_folder = -1; // the profile folder, as it was opened
    int m_lock = -1;
    int m_listener = -1;
    guint m_watch = 0;
    JoinHandler m_onJoin;
};
