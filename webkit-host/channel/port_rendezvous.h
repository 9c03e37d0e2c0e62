// Where an engine started ahead of its program waits for it. The program's
// start script makes a folder of the user's own, puts the launch token in
// it for each end, starts the engine with it and hands it to the program
// (scripts/dist/start-engine). The program,
// once its channel listens, puts the channel's port in the folder (the file
// "port", put there whole), and the engine opens the channel on that port
// as ever. Only the user can put a file in the folder, and the program listens
// before it tells the port, so the engine reaches nobody but its program.
// The folder is the engine's to remove once its wait is over.
//
// The folder lives in the user's private folders only: the runtime folder,
// or the program's folder in the user's data folder. The engine waits only
// in a folder that is the user's, that no one else may enter, in a place no
// one else may write in, and not a link; it is checked as opened and used
// through what was opened from then on, so that nothing put in its place
// later is read or removed.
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

    // Whether the folder is private as above (until it is removed); the
    // reason was said on the error output when not.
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
    bool CheckPrivate();
    bool Refuse(const char* why) const;
    void Remove();
    void Close();

    std::string m_folder;
    std::string m_name; // the folder's own name, in its place
    int m_place = -1;   // the folder the folder is in
    int m_dir = -1;     // the folder, as it was checked
    bool m_private = false;
    gint64 m_deadline = 0;
    guint m_poll = 0;
    std::function<void(int)> m_onPort;
    std::function<void()> m_onGiveUp;
};
