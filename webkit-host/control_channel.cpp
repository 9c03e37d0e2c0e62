#include "control_channel.h"

#include "engine-protocol/line_messages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

ControlChannel::~ControlChannel() {
    // Close and not End: destroying the channel does not run the closed handler.
    Close();
}

bool ControlChannel::Connect(int port, std::string& error) {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        error = std::strerror(errno);
        return false;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::strerror(errno);
        Close();
        return false;
    }
    const int noDelay = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return true;
}

void ControlChannel::SayHello(std::string_view token) {
    Send("hello", {token, std::to_string(getpid())});
}

void ControlChannel::Listen(CommandHandler onCommand, ClosedHandler onClosed) {
    m_onCommand = std::move(onCommand);
    m_onClosed = std::move(onClosed);
    GIOChannel* channel = g_io_channel_unix_new(m_socket);
    m_watch = g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                             &ControlChannel::OnReadable, this);
    g_io_channel_unref(channel);
}

void ControlChannel::Send(std::string_view verb, std::initializer_list<std::string_view> args) {
    engine::Message message{std::string(verb), {}};
    for (const std::string_view arg : args)
        message.args.emplace_back(arg);
    Send(message);
}

void ControlChannel::Send(const engine::Message& message) {
    if (m_socket < 0)
        return;
    const std::string line = engine::FormatLine(message);
    // The control drops such a line; it is not worth the bandwidth.
    if (line.size() > engine::kMaxLineLength + 1) {
        std::fprintf(stderr, "webkit-host: not sending a %s line: too long\n",
                     message.verb.c_str());
        return;
    }
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = send(m_socket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the reader sees the close and ends the host
        sent += static_cast<std::size_t>(n);
    }
}

gboolean ControlChannel::OnReadable(GIOChannel*, GIOCondition, gpointer data) {
    auto* self = static_cast<ControlChannel*>(data);
    char buffer[16384];
    const ssize_t n = recv(self->m_socket, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return G_SOURCE_CONTINUE;
    if (n > 0) {
        self->m_reader.Append(buffer, static_cast<std::size_t>(n));
        self->TakeCommands();
        return G_SOURCE_CONTINUE;
    }
    self->m_watch = 0;
    self->Close();
    if (self->m_onClosed)
        self->m_onClosed();
    return G_SOURCE_REMOVE;
}

void ControlChannel::TakeCommands() {
    engine::TakeMessages(
        m_reader, engine::kCommands, [this](engine::Message&& command) { m_onCommand(command); },
        [](engine::Dropped why) {
            if (why == engine::Dropped::kTooLong)
                std::fprintf(stderr, "webkit-host: dropped a line from the control: too long\n");
            else
                std::fprintf(stderr, "webkit-host: refused a malformed or unknown command\n");
        });
}

void ControlChannel::Close() {
    if (m_watch) {
        g_source_remove(m_watch);
        m_watch = 0;
    }
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
}
