#include "profile_owner.h"

#include "lock_holder.h"
#include "engine-protocol/engine_protocol.h"
#include "webkit-host/channel/launch_token.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// A join is one short line each way.
constexpr std::size_t kMaxRequest = 1024;
// How long the owner and the joining engine wait on each other: the owner
// answers from its main loop at once, unless it hangs.
constexpr int kJoinTimeoutMs = 2000;
// Engines that may wait for a stopped owner at once: the copies' controls
// start a new one now and then while they wait.
constexpr int kJoinQueue = 16;

const char kLockName[] = "engine.lock";
const char kSocketName[] = "engine.sock";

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
// or a line longer than a join. The line may hold a launch token: it is
// read into room made once, so that no outgrown copy is left behind.
bool ReadLine(int socket, std::string& line) {
    line.clear();
    line.reserve(kMaxRequest + 1);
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

// The process at the other end of `socket` when it runs as this user,
// else 0.
pid_t PeerOfThisUser(int socket) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    const bool known = getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    return known && peer.uid == geteuid() ? peer.pid : 0;
}

} // namespace

ProfileOwner::ProfileOwner(const std::string& folder) : m_folderPath(folder) {}

ProfileOwner::~ProfileOwner() {
    if (m_watch)
        g_source_remove(m_watch);
    if (m_listener >= 0) {
        close(m_listener);
        unlinkat(m_folder, kSocketName, 0);
    }
    // The lock goes last, and with the process in any case.
    if (m_lock >= 0)
        close(m_lock);
    if (m_folder >= 0)
        close(m_folder);
}

bool ProfileOwner::SocketAddress(sockaddr_un& address) const {
    return FillAddress(m_folderPath + "/" + kSocketName, address) ||
           FillAddress("/proc/self/fd/" + std::to_string(m_folder) + "/" + kSocketName, address);
}

ProfileOwner::Owning ProfileOwner::TakeLock() {
    if (m_folder < 0)
        m_folder = open(m_folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    m_lock = m_folder < 0
                 ? -1
                 : openat(m_folder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock < 0) {
        std::fprintf(stderr, "webkit-host: cannot open the profile's lock %s/%s: %s\n",
                     m_folderPath.c_str(), kLockName, std::strerror(errno));
        return Owning::kNoLock;
    }
    // Two locks of one file: the whole-file lock keeps out every engine, a
    // record lock names its holder to one that finds the owner stuck.
    struct flock record = {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    const bool taken =
        flock(m_lock, LOCK_EX | LOCK_NB) == 0 && fcntl(m_lock, F_SETLK, &record) == 0;
    const int reason = errno;
    if (taken)
        return Owning::kOwner;
    close(std::exchange(m_lock, -1));
    if (reason == EWOULDBLOCK || reason == EAGAIN || reason == EACCES)
        return Owning::kOtherOwner;
    std::fprintf(stderr, "webkit-host: cannot lock the profile's lock %s/%s: %s\n",
                 m_folderPath.c_str(), kLockName, std::strerror(reason));
    return Owning::kNoLock;
}

ProfileOwner::Owning ProfileOwner::TryOwn(JoinHandler onJoin) {
    const Owning owning = TakeLock();
    if (owning != Owning::kOwner)
        return owning;
    m_onJoin = std::move(onJoin);
    if (!Listen())
        std::fprintf(stderr, "webkit-host: another copy of the program cannot join this engine\n");
    return owning;
}

bool ProfileOwner::Listen() {
    sockaddr_un address;
    if (!SocketAddress(address))
        return false;
    // A socket left by an owner that died is no one's: the lock is ours.
    unlinkat(m_folder, kSocketName, 0);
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
    const bool valid = PeerOfThisUser(client) != 0 && ReadLine(client, line) &&
                       engine::ParseLine(line, request) && request.verb == "join" &&
                       request.args.size() == 2 &&
                       engine::ParseInteger(request.args[0], 1, 65535, port);
    const bool joined = valid && m_onJoin(static_cast<int>(port), request.args[1]);
    // The request names the copy's token, whether it was taken or not.
    for (std::string& arg : request.args)
        ForgetLaunchToken(arg);
    ForgetLaunchToken(line);
    if (!valid) {
        std::fprintf(stderr, "webkit-host: refused a request to join this engine\n");
        return;
    }
    SendAll(client, engine::FormatLine(joined ? "joined" : "refused"));
}

ProfileOwner::Asked ProfileOwner::Join(int port, const std::string& token, gint64 answerLimitUs,
                                       gint64 deadline) const {
    Asked asked;
    sockaddr_un address;
    if (!SocketAddress(address)) {
        asked.joining = Joining::kRefused;
        return asked;
    }
    const int owner = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (owner < 0) {
        asked.joining = Joining::kRefused;
        return asked;
    }
    // Before the connect, which waits while a stopped owner's queue is full.
    SetTimeouts(owner);
    if (connect(owner, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(owner);
        return asked;
    }
    std::string request = engine::FormatLine("join", {std::to_string(port), token});
    asked.owner = PeerOfThisUser(owner);
    const bool sent = asked.owner != 0 && SendAll(owner, request);
    ForgetLaunchToken(request);
    asked.askedAt = g_get_monotonic_time();
    if (sent)
        asked.joining = AwaitAnswer(owner, std::min(deadline, asked.askedAt + answerLimitUs));
    close(owner);
    return asked;
}

bool ProfileOwner::EndOwner(pid_t owner) const {
    const int lock =
        m_folder < 0 ? -1 : openat(m_folder, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0)
        return false;
    // Only an engine of this user's: the socket's peer was, and the system
    // lets a process end no other user's.
    const bool ended = owner != getpid() && IsEngine(owner) && EndLockHolder(lock, owner);
    close(lock);
    if (ended)
        std::fprintf(stderr, "webkit-host: the profile's engine %d answered nobody; ended it\n",
                     static_cast<int>(owner));
    return ended;
}
