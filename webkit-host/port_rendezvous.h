// Where an engine started ahead of its program waits for it. The program's
// start script makes a folder of the user's own, puts the launch token in
// it for each end, starts the engine with it and hands it to the program
// (scripts/dist/start-engine). The program,
// once its channel listens, puts the channel's port in the folder (the file
// "port", put there whole), and the engine opens the channel on that port
// as ever. Only the user can put a file in the folder, and the program listens
// before it tells the port, so the engine reaches nobody but its program.
// The folder is the engine's to remove once its wait is over.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

class PortRendezvous {
public:
    // Checks the folder at once (IsPrivate).
    explicit PortRendezvous(std::string folder);
    // Removes the folder, with what the script and the program put in it,
    // when it is private: at the latest here, at once when the port came.
    ~PortRendezvous();
    PortRendezvous(const PortRendezvous&) = delete;
    PortRendezvous& operator=(const PortRendezvous&) = delete;

    // Whether the folder is the user's, and no one else may put files in
    // it (until it is removed); the reason was said on the error output
    // when not.
    bool IsPrivate() const { return m_private; }
    // The launch token the script left in the folder for the engine, read
    // and removed at once; empty when there is none (or the folder is not
    // private).
    std::string TakeToken();
    // Looks for the port every few milliseconds, on the main loop, and
    // calls `onPort` with it once it is there, or `onGiveUp` when no program
    // told one within `waitMs`.
    void Await(guint waitMs, std::function<void(int port)> onPort, std::function<void()> onGiveUp);

private:
    static gboolean OnPoll(gpointer self);
    // The port the program put in the folder; false while there is none.
    bool ReadPort(int& port) const;
    std::string Path(const char* name) const;
    bool CheckPrivate() const;
    void Remove();

    std::string m_folder;
    bool m_private;
    gint64 m_deadline = 0;
    guint m_poll = 0;
    std::function<void(int)> m_onPort;
    std::function<void()> m_onGiveUp;
};
