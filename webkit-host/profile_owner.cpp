#include "profile_owner.h"

#include "engine-protocol/engine_protocol.h"
#include "launch_token.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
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
// Engines that may wait for a stopped owner at once: the copies' controls
// start a new one now and then while they wait.
constexpr int kJoinQueue = 16;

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

// The owner's answer to a join asked on `owner`. An owner that is stopped
// or busy answers once it runs again, and one that ends meanwhile closes
// the connection: waits for either until `deadline`.
ProfileOwner::Joining AwaitAnswer(int owner, gint64 deadline) {
    pollfd answer = {owner, POLLIN, 0};
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return ProfileOwner::Joining::kNoAnswer;
        const int ready = poll(&answer, 1, static_cast<int>(left / 1000) + 1);
        if (ready > 0)
            break;
        if (ready < 0 && errno != EINTR)
            return ProfileOwner::Joining::kNoAnswer;
    }
    std::string line;
    if (!ReadLine(owner, line))
        return ProfileOwner::Joining::kNoOwner;
    return line == "joined" ? ProfileOwner::Joining::kJoined : ProfileOwner::Joining::kRefused;
}

// Whether process `pid` is a page engine.
bool IsEngine(long long pid) {
    char name[32] = {};
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t length = file >= 0 ? read(file, name, sizeof name - 1) : -1;
    if (file >= 0)
        close(file);
    return length > 0 && std::string(name, static_cast<std::size_t>(length)) == "webkit-host\n";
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
    // Who holds it, for an engine that finds it stuck (EndOwner).
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(m_lock, 0) != 0 || pwrite(m_lock, pid.data(), pid.size(), 0) < 0)
        std::fprintf(stderr, "webkit-host: cannot note the profile's engine: %s\n",
                     std::strerror(errno));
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
        listen(m_listener, kJoinQueue) == 0;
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

ProfileOwner::Joining ProfileOwner::Join(int port, const std::string& token,
                                         gint64 deadline) const {
    sockaddr_un address;
    if (!FillAddress(m_socketPath, address))
        return Joining::kRefused;
    const int owner = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (owner < 0)
        return Joining::kRefused;
    // Before the connect, which waits while a stopped owner's queue is full.
    SetTimeouts(owner);
    if (connect(owner, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(owner);
        return Joining::kNoOwner;
    }
    std::string request = engine::FormatLine("join", {std::to_string(port), token});
    const bool asked = IsThisUser(owner) && SendAll(owner, request);
    ForgetLaunchToken(request);
    const Joining joining = asked ? AwaitAnswer(owner, deadline) : Joining::kNoOwner;
    close(owner);
    return joining;
}

void ProfileOwner::EndOwner() const {
    const int file = open(m_lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    char text[32] = {};
    const ssize_t length = file >= 0 ? read(file, text, sizeof text - 1) : -1;
    if (file >= 0)
        close(file);
    long long pid = 0;
    std::string line(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    // Only an engine of this user's: the note is in this user's own folder,
    // and the system lets a process end no other user's.
    if (!engine::ParseInteger(line, 2, 0x7FFFFFFF, pid) || pid == getpid() || !IsEngine(pid))
        return;
    std::fprintf(stderr, "webkit-host: the profile's engine %lld answers nobody; ending it\n", pid);
    kill(static_cast<pid_t>(pid), SIGKILL);
}
