#include "profile_owner.h"

#include "engine-protocol/engine_protocol.h"
#include "launch_token.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A join is one short line each way.
constexpr std::size_t kMaxRequest = 1024;
// How long the owner and the joining engine wait on each other: the owner
// answers from its main loop at once, unless it hangs.
constexpr int kJoinTimeoutMs = 2000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeouts(int socket) {
    const timeval limit = {kJoinTimeoutMs / 1000, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// One line from `socket`, without its newline; false on a close, an error
// or a line longer than a join.
bool ReadLine(int socket, std::string& line) {
    line.clear();
    char c = 0;
    while (line.size() <= kMaxRequest) {
        const ssize_t n = recv(socket, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

bool SendAll(int socket, const std::string& text) {
    return send(socket, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
}

// Whether the process at the other end of `socket` runs as this user.
bool IsThisUser(int socket) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

} // namespace

ProfileOwner::ProfileOwner(const std::string& folder)
    : m_lockPath(folder + "/engine.lock"), m_socketPath(folder + "/engine.sock") {}

ProfileOwner::~ProfileOwner() {
    if (m_watch)
        g_source_remove(m_watch);
    if (m_listener >= 0) {
        close(m_listener);
        unlink(m_socketPath.c_str());
    }
    // The lock goes last, and with the process in any case.
    if (m_lock >= 0)
        close(m_lock);
}

bool ProfileOwner::TryOwn(JoinHandler onJoin) {
    m_lock = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock < 0) {
        // No lock to take is no reason to draw nothing.
        std::fprintf(stderr, "webkit-host: cannot open %s: %s\n", m_lockPath.c_str(),
                     std::strerror(errno));
        return true;
    }
    if (flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        close(m_lock);
        m_lock = -1;
        return false;
    }
    m_onJoin = std::move(onJoin);
    if (!Listen())
        std::fprintf(stderr, "webkit-host: another copy of the program cannot join this engine\n");
    return true;
}

bool ProfileOwner::Listen() {
    sockaddr_un address;
    if (!FillAddress(m_socketPath, address))
        return false;
    // A socket left by an owner that died is no one's: the lock is ours.
    unlink(m_socketPath.c_str());
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const mode_t old = umask(0077);
    const bool bound =
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(m_listener, 4) == 0;
    umask(old);
    if (!bound) {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    GIOChannel* channel = g_io_channel_unix_new(m_listener);
    m_watch = g_io_add_watch(channel, G_IO_IN, &ProfileOwner::OnJoinRequest, this);
    g_io_channel_unref(channel);
    return true;
}

gboolean ProfileOwner::OnJoinRequest(GIOChannel*, GIOCondition, gpointer data) {
    auto* self = static_cast<ProfileOwner*>(data);
    const int client = accept4(self->m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
        self->Serve(client);
        close(client);
    }
    return G_SOURCE_CONTINUE;
}

void ProfileOwner::Serve(int client) {
    SetTimeouts(client);
    std::string line;
    engine::Message request;
    long long port = 0;
    if (!IsThisUser(client) || !ReadLine(client, line) || !engine::ParseLine(line, request) ||
        request.verb != "join" || request.args.size() != 2 ||
        !engine::ParseInteger(request.args[0], 1, 65535, port)) {
        std::fprintf(stderr, "webkit-host: refused a request to join this engine\n");
        return;
    }
    std::string& token = request.args[1];
    const bool joined = m_onJoin(static_cast<int>(port), token);
    ForgetLaunchToken(token);
    ForgetLaunchToken(line);
    SendAll(client, engine::FormatLine(joined ? "joined" : "refused"));
}

ProfileOwner::Joining ProfileOwner::Join(int port, const std::string& token) const {
    sockaddr_un address;
    if (!FillAddress(m_socketPath, address))
        return Joining::kNoAnswer;
    const int owner = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (owner < 0)
        return Joining::kNoAnswer;
    if (connect(owner, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(owner);
        return Joining::kNoOwner;
    }
    SetTimeouts(owner);
    std::string request = engine::FormatLine("join", {std::to_string(port), token});
    std::string answer;
    const bool joined = IsThisUser(owner) && SendAll(owner, request) && ReadLine(owner, answer) &&
                        answer == "joined";
    ForgetLaunchToken(request);
    close(owner);
    return joined ? Joining::kJoined : Joining::kNoAnswer;
}
