#include "control_channel.h"

#include "glib_hashes.h"
#include "launch_token.h"
#include "engine-protocol/line_messages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

// A control listens before it starts or tells an engine, so its port
// answers at once; one whose queue of connections is full is not waited
// for longer than this, on a main loop that draws for others too.
constexpr int kConnectTimeoutMs = 2000;

const GlibHashes kHashes;

bool ConnectWithin(int socket, const sockaddr_in& address, std::string& error) {
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS) {
        error = std::strerror(errno);
        return false;
    }
    pollfd connecting = {socket, POLLOUT, 0};
    int outcome = 0;
    socklen_t size = sizeof outcome;
    const int ready = poll(&connecting, 1, kConnectTimeoutMs);
    if (ready <= 0) {
        error = ready == 0 ? "no answer" : std::strerror(errno);
        return false;
    }
    getsockopt(socket, SOL_SOCKET, SO_ERROR, &outcome, &size);
    if (outcome != 0)
        error = std::strerror(outcome);
    return outcome == 0;
}

// A fresh challenge from the system's random source; empty when it has
// none to give.
std::string NewChallenge() {
    unsigned char random[engine::kChallengeBytes];
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t n = getrandom(random + filled, sizeof random - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        filled += static_cast<std::size_t>(n);
    }
    return engine::HexText(random, sizeof random);
}

} // namespace

ControlChannel::~ControlChannel() {
    Close();
}

bool ControlChannel::Connect(int port, std::string& error) {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0) {
        error = std::strerror(errno);
        return false;
    }
    // A small buffer keeps what a control that stops reading costs in
    // kMaxQueued, where it is counted.
    setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!ConnectWithin(m_socket, address, error)) {
        Close();
        return false;
    }
    const int noDelay = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return true;
}

void ControlChannel::Open(std::string_view token, CommandHandler onCommand,
                          ClosedHandler onClosed) {
    m_onCommand = std::move(onCommand);
    m_onClosed = std::move(onClosed);
    m_token = token;
    std::string challenge = NewChallenge();
    const bool challenged = !challenge.empty();
    m_opening.emplace(kHashes, m_token, std::move(challenge));
    GIOChannel* channel = g_io_channel_unix_new(m_socket);
    m_watch = g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                             &ControlChannel::OnReadable, this);
    g_io_channel_unref(channel);
    // Without a challenge of its own the engine could be fed an old
    // answer: it then proves nothing and obeys no one.
    if (!challenged)
        std::fprintf(stderr, "webkit-host: no random numbers for a challenge\n");
    else
        Queue(m_opening->Hello(getpid()));
    m_proofTimer =
        g_timeout_add(challenged ? kProofTimeoutMs : 0, &ControlChannel::OnProofTimeout, this);
}

void ControlChannel::Send(std::string_view verb, std::initializer_list<std::string_view> args) {
    engine::Message message{std::string(verb), {}};
    for (const std::string_view arg : args)
        message.args.emplace_back(arg);
    Send(message);
}

void ControlChannel::Send(const engine::Message& message) {
    if (m_socket < 0 || m_cutOff)
        return;
    const std::string line = engine::FormatLine(message);
    // The control drops such a line; it is not worth the bandwidth.
    if (line.size() > engine::kMaxLineLength + 1) {
        std::fprintf(stderr, "webkit-host: not sending a %s line: too long\n",
                     message.verb.c_str());
        return;
    }
    if (m_proven)
        Queue(line);
    else
        Hold(message.verb, line);
}

void ControlChannel::Hold(const std::string& verb, const std::string& line) {
    std::erase_if(m_held, [&verb](const auto& held) { return held.first == verb; });
    std::size_t size = line.size();
    for (const auto& held : m_held)
        size += held.second.size();
    if (size > kMaxQueued)
        CutOff();
    else
        m_held.emplace_back(verb, line);
}

void ControlChannel::Queue(const std::string& line) {
    if (m_cutOff)
        return;
    if (m_queue.size() - m_queueStart + line.size() > kMaxQueued) {
        CutOff();
        return;
    }
    // What went out already goes before the queue could grow past twice
    // its bound.
    if (m_queueStart >= m_queue.size() / 2) {
        m_queue.erase(0, m_queueStart);
        m_queueStart = 0;
    }
    m_queue += line;
    Flush();
}

void ControlChannel::Flush() {
    while (m_queueStart < m_queue.size()) {
        const ssize_t n = send(m_socket, m_queue.data() + m_queueStart,
                               m_queue.size() - m_queueStart, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WatchWritable();
            return;
        }
        if (n <= 0) {
            // The reader sees the close and the program leaves.
            m_queue.clear();
            m_queueStart = 0;
            return;
        }
        m_queueStart += static_cast<std::size_t>(n);
    }
    m_queue.clear();
    m_queueStart = 0;
}

void ControlChannel::WatchWritable() {
    if (m_writeWatch)
        return;
    GIOChannel* channel = g_io_channel_unix_new(m_socket);
    m_writeWatch = g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR),
                                  &ControlChannel::OnWritable, this);
    g_io_channel_unref(channel);
}

gboolean ControlChannel::OnWritable(GIOChannel*, GIOCondition, gpointer data) {
    auto* self = static_cast<ControlChannel*>(data);
    self->m_writeWatch = 0;
    // Watches again when the socket still cannot take it all.
    self->Flush();
    return G_SOURCE_REMOVE;
}

void ControlChannel::CutOff() {
    std::fprintf(stderr,
                 "webkit-host: the program does not read what it is sent; cutting it off\n");
    m_queue.clear();
    m_queueStart = 0;
    m_held.clear();
    // Told from the main loop: the line that overflowed is sent from inside
    // a view's handler, which the program's leaving must not pull away.
    m_cutOff = g_idle_add(&ControlChannel::OnCutOff, this);
}

gboolean ControlChannel::OnCutOff(gpointer data) {
    auto* self = static_cast<ControlChannel*>(data);
    self->m_cutOff = 0;
    self->End();
    return G_SOURCE_REMOVE;
}

gboolean ControlChannel::OnReadable(GIOChannel*, GIOCondition, gpointer data) {
    auto* self = static_cast<ControlChannel*>(data);
    char buffer[16384];
    const ssize_t n = recv(self->m_socket, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return G_SOURCE_CONTINUE;
    if (n > 0) {
        self->m_reader.Append(buffer, static_cast<std::size_t>(n));
        if (self->TakeLines())
            return G_SOURCE_CONTINUE;
    }
    self->m_watch = 0;
    self->End();
    return G_SOURCE_REMOVE;
}

gboolean ControlChannel::OnProofTimeout(gpointer data) {
    auto* self = static_cast<ControlChannel*>(data);
    self->m_proofTimer = 0;
    std::fprintf(stderr, "webkit-host: the control did not prove the launch token in time\n");
    self->End();
    return G_SOURCE_REMOVE;
}

bool ControlChannel::TakeLines() {
    if (!m_proven && !CheckProof())
        return false;
    if (!m_proven)
        return true;
    engine::TakeMessages(
        m_reader, engine::kCommands, [this](engine::Message&& command) { m_onCommand(command); },
        [](engine::Dropped why) {
            if (why == engine::Dropped::kTooLong)
                std::fprintf(stderr, "webkit-host: dropped a line from the control: too long\n");
            else
                std::fprintf(stderr, "webkit-host: refused a malformed or unknown command\n");
        });
    return true;
}

bool ControlChannel::CheckProof() {
    std::string line;
    const engine::LineReader::Result read = m_reader.Next(line);
    if (read == engine::LineReader::Result::kNeedMore)
        return true;
    std::string reply;
    if (read != engine::LineReader::Result::kLine ||
        m_opening->Take(line, reply) != engine::Step::kProven) {
        std::fprintf(stderr, "webkit-host: the other end did not prove the launch token\n");
        return false;
    }
    m_proven = true;
    m_opening.reset();
    ForgetLaunchToken(m_token);
    g_source_remove(std::exchange(m_proofTimer, 0));
    Queue(reply);
    for (const auto& held : std::exchange(m_held, {}))
        Queue(held.second);
    return true;
}

void ControlChannel::End() {
    Close();
    if (m_onClosed)
        std::exchange(m_onClosed, nullptr)();
}

void ControlChannel::Close() {
    ForgetLaunchToken(m_token);
    m_held.clear();
    for (guint* source : {&m_watch, &m_writeWatch, &m_cutOff, &m_proofTimer}) {
        if (*source)
            g_source_remove(*source);
        *source = 0;
    }
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    m_queue.clear();
    m_queueStart = 0;
}
