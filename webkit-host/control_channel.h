// The host's end of the loopback channel to the browser control: connects,
// proves the launch token once it is ready, then turns the control's lines into commands on
// the main loop and sends events back.
//
// The engine draws for several programs on one main loop, so nothing here
// waits for one of them: what the control has not read yet waits in a queue
// of the channel's own and goes out as the control reads. A control that
// lets more than kMaxQueued wait (its program stopped, or stuck) is cut
// off: the channel closes as if the control had closed it, and the program
// recovers as from any lost channel.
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

    // What may wait for a control that does not read, beyond what the
    // system's socket buffer holds (kSendBuffer): a page's busiest burst is
    // a few of the longest lines, and a program that reads takes them in
    // milliseconds.
    static constexpr std::size_t kMaxQueued = 4 * (engine::kMaxLineLength + 1);
    static constexpr int kSendBuffer = 256 * 1024;

private:
    static gboolean OnReadable(GIOChannel* source, GIOCondition condition, gpointer self);
    static gboolean OnWritable(GIOChannel* source, GIOCondition condition, gpointer self);
    static gboolean OnCutOff(gpointer self);
    // Hands the whole commands read so far to the command handler.
    void TakeCommands();
    // Sends what waits in the queue as far as the socket takes it.
    void Flush();
    void WatchWritable();
    void CutOff();
    void Close();

    int m_socket = -1;
    guint m_watch = 0;
    guint m_writeWatch = 0;
    guint m_cutOff = 0;
    std::string m_queue;
    std::size_t m_queueStart = 0; // what of m_queue has gone out
    engine::LineReader m_reader;
    CommandHandler m_onCommand;
    ClosedHandler m_onClosed;
};
