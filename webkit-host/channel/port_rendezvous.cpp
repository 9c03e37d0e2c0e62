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

// The whole of the small regular file `name` of this user's in `folder`, or
// false.
bool ReadOwnFile(int folder, const char* name, std::size_t maxSize, std::string& text) {
    const int file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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

// Whether `info` is a folder of this user's that no one else may enter.
bool IsPrivateFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Whether `info` is a folder of this user's that no one else may put a
// file in, nor take one out of: the place where the folder lives.
bool IsPrivatePlace(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

PortRendezvous::PortRendezvous(std::string folder) : m_folder(std::move(folder)) {
    m_private = CheckPrivate();
}

PortRendezvous::~PortRendezvous() {
    if (m_poll)
        g_source_remove(m_poll);
    Remove();
    Close();
}

void PortRendezvous::Close() {
    for (int* fd : {&m_dir, &m_place}) {
        if (*fd >= 0)
            close(std::exchange(*fd, -1));
    }
}

void PortRendezvous::Remove() {
    if (!std::exchange(m_private, false))
        return;
    // Only the names the rendezvous knows: a folder that holds anything
    // else is left as it is.
    for (const char* name : kFiles)
        unlinkat(m_dir, name, 0);
    // Only the folder that was checked, should another have taken its name.
    struct stat checked = {}, named = {};
    if (fstat(m_dir, &checked) == 0 &&
        fstatat(m_place, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(checked, named))
        unlinkat(m_place, m_name.c_str(), AT_REMOVEDIR);
    Close();
}

bool PortRendezvous::Refuse(const char* why) const {
    std::fprintf(stderr, "webkit-host: %s is no folder to wait in: %s\n", m_folder.c_str(), why);
    return false;
}

bool PortRendezvous::CheckPrivate() {
    const std::size_t slash = m_folder.find_last_of('/');
    m_name = slash == std::string::npos ? "" : m_folder.substr(slash + 1);
    const std::string place = slash == 0 ? "/" : m_folder.substr(0, slash);
    if (m_name.empty() || m_name == "." || m_name == "..")
        return Refuse("not a folder's name");
    // Each checked on what was opened, never looked up by its path again:
    // a link or a folder put in its place meanwhile is not followed.
    m_place = open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info = {};
    if (m_place < 0 || fstat(m_place, &info) != 0)
        return Refuse(std::strerror(errno));
    if (!IsPrivatePlace(info))
        return Refuse("others may put files where it is");
    m_dir = openat(m_place, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_dir < 0 || fstat(m_dir, &info) != 0)
        return Refuse(std::strerror(errno));
    if (!IsPrivateFolder(info))
        return Refuse("it is not a folder of this user's alone");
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
    if (!ReadOwnFile(m_dir, "engine-token", kMaxTokenFile, token))
        token.clear();
    unlinkat(m_dir, "engine-token", 0);
    return token;
}

bool PortRendezvous::ReadPort(int& port) const {
    std::string line;
    long long value = 0;
    if (faccessat(m_dir, "port", F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!ReadOwnFile(m_dir, "port", kMaxPortFile, line) ||
        !engine::ParseInteger(line, 1, 65535, value)) {
        // Not the program's: the program puts its port there whole.
        std::fprintf(stderr, "webkit-host: refused a port file that is not one\n");
        unlinkat(m_dir, "port", 0);
        return false;
    }
    port = static_cast<int>(value);
    return true;
}
