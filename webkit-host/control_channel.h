// The host's end of the loopback channel to the browser control: connects,
// proves the launch token once it is ready, then turns the control's lines into commands on
// the main loop and sends events back.
#pragma once

#include "engine-protocol/engine_protocol.h"

#include <glib.h>

#include <functional>
#include <string>
#include <string_view>

class ControlChannel {
public:
    using CommandHandler = std::function<void(const engine::Message&)>;
    using ClosedHandler = std::function<void()>;

    ControlChannel() = default;
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Connects to the control on 127.0.0.1:`port`. False, with `error` set,
    // when that fails.
    bool Connect(int port, std::string& error);
    // The first line: proves the launch token and says the host is ready. A
    // host that closes the channel without it is refused at once.
    void SayHello(std::string_view token);
    // Starts reading commands on the default main context. `onClosed` runs
    // once, when the control closes the channel. A line too long or
    // malformed is dropped and the channel reads on.
    void Listen(CommandHandler onCommand, ClosedHandler onClosed);
    // A line longer than the control reads is not sent.
    void Send(std::string_view verb, std::initializer_list<std::string_view> args = {});
    void Send(const engine::Message& message);

private:
    static gboolean OnReadable(GIOChannel* source, GIOCondition condition, gpointer self);
    // Hands the whole commands read so far to the command handler.
    void TakeCommands();
    void Close();

    int m_socket = -1;
    guint m_watch = 0;
    engine::LineReader m_reader;
    CommandHandler m_onCommand;
    ClosedHandler m_onClosed;
};
