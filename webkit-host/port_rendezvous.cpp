#include "port_rendezvous.h"

#include "engine-protocol/engine_protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr guint kPollMs = 5;
// What the program and the script put in the folder.
const char* const kFiles[] = {"port", "port.new", "pid", "engine-token", "program-token"};
// "65535\n" and a little room.
constexpr std::size_t kMaxPortFile = 16;
// A token's text and a little room.
constexpr std::size_t kMaxTokenFile = 256;

// The whole of the small regular file `path` of this user's, or false.
bool ReadOwnFile(const std::string& path, std::size_t maxSize, std::string& text) {
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat info = {};
    char buffer[kMaxTokenFile + 1] = {};
    const bool plain = fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
                       info.st_uid == geteuid() && info.st_size <= static_cast<off_t>(maxSize);
    const ssize_t length = plain ? read(file, buffer, std::min(maxSize, kMaxTokenFile)) : -1;
    close(file);
    text.assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    explicit_bzero(buffer, sizeof buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return plain;
}

} // namespace

PortRendezvous::PortRendezvous(std::string folder)
    : m_folder(std::move(folder)), m_private(CheckPrivate()) {}

PortRendezvous::~PortRendezvous() {
    if (m_poll)
        g_source_remove(m_poll);
    Remove();
}

void PortRendezvous::Remove() {
    if (!std::exchange(m_private, false))
        return;
    // Only the names the rendezvous knows: a folder that holds anything
    // else is left as it is.
    for (const char* name : kFiles)
        unlink(Path(name).c_str());
    rmdir(m_folder.c_str());
}

std::string PortRendezvous::Path(const char* name) const {
    return m_folder + "/" + name;
}

bool PortRendezvous::CheckPrivate() const {
    struct stat info = {};
    if (lstat(m_folder.c_str(), &info) != 0) {
        std::fprintf(stderr, "webkit-host: no folder %s to wait in: %s\n", m_folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH))) {
        std::fprintf(stderr, "webkit-host: %s is not a folder of this user's alone\n",
                     m_folder.c_str());
        return false;
    }
    return true;
}

void PortRendezvous::Await(guint waitMs, std::function<void(int port)> onPort,
                           std::function<void()> onGiveUp) {
    m_onPort = std::move(onPort);
    m_onGiveUp = std::move(onGiveUp);
    m_deadline = g_get_monotonic_time() + static_cast<gint64>(waitMs) * 1000;
    m_poll = g_timeout_add(kPollMs, &PortRendezvous::OnPoll, this);
}

gboolean PortRendezvous::OnPoll(gpointer data) {
    auto* self = static_cast<PortRendezvous*>(data);
    int port = 0;
    if (self->ReadPort(port)) {
        self->m_poll = 0;
        // The wait is over: nothing is left behind for the program's next
        // start to find.
        self->Remove();
        std::exchange(self->m_onPort, nullptr)(port);
        return G_SOURCE_REMOVE;
    }
    if (g_get_monotonic_time() < self->m_deadline)
        return G_SOURCE_CONTINUE;
    self->m_poll = 0;
    // Nor when it is over without one; the engine may live on for a copy
    // that joined it meanwhile.
    self->Remove();
    std::exchange(self->m_onGiveUp, nullptr)();
    return G_SOURCE_REMOVE;
}

std::string PortRendezvous::TakeToken() {
    std::string token;
    if (!m_private)
        return token;
    if (!ReadOwnFile(Path("engine-token"), kMaxTokenFile, token))
        token.clear();
    unlink(Path("engine-token").c_str());
    return token;
}

bool PortRendezvous::ReadPort(int& port) const {
    std::string line;
    long long value = 0;
    if (faccessat(AT_FDCWD, Path("port").c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!ReadOwnFile(Path("port"), kMaxPortFile, line) ||
        !engine::ParseInteger(line, 1, 65535, value)) {
        // Not the program's: the program puts its port there whole.
        std::fprintf(stderr, "webkit-host: refused a port file that is not one\n");
        unlink(Path("port").c_str());
        return false;
    }
    port = static_cast<int>(value);
    return true;
}
