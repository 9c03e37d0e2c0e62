// The host's end of the loopback channel to the browser control: connects,
// opens the channel with the mutual proof of the launch token
// (engine-protocol/channel_proof.h), then turns the control's lines into
// commands on the main loop and sends events back.
//
// The engine draws for several programs on one main loop, so nothing here
// waits for one of them: what the control has not read yet waits in a queue
// of the channel's own and goes out as the control reads. A control that
// lets more than kMaxQueued wait (its program stopped, or stuck) is cut
// off: the channel closes as if the control had closed it, and the program
// recovers as from any lost channel.
#pragma once

#include "engine-protocol/channel_opening.h"
#include "engine-protocol/engine_protocol.h"

#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ControlChannel {
public:
    using CommandHandler = std::function<void(const engine::Message&)>;
    using ClosedHandler = std::function<void()>;

    // How long the other end has to prove the token once the hello is out.
    static constexpr guint kProofTimeoutMs = 5000;

    ControlChannel() = default;
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Connects to the control on 127.0.0.1:`port`. False, with `error` set,
    // when that fails.
    bool Connect(int port, std::string& error);
    // Says hello with a fresh challenge at once, and from then on reads the
    // control's lines on the default main context: first its proof of
    // `token`, and only once that holds, commands for `onCommand`. A
    // control that sends anything else first, or does not prove the token
    // in time, learns nothing and is closed as a lost channel. `onClosed`
    // runs once, when the channel closes. A command too long or malformed
    // is dropped and the channel reads on. A host that closes the channel
    // before its proof is refused at once.
    void Open(std::string_view token, CommandHandler onCommand, ClosedHandler onClosed);
    // A line longer than the control reads is not sent. Until the control
    // has proven the token, lines wait, and follow the engine's proof: of
    // each verb only the latest, since a report (the session cookies)
    // stands for all before it, and nothing sent before the proof can take
    // the channel past its bound.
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
    static gboolean OnProofTimeout(gpointer self);
    // Hands the whole lines read so far on. False when the control is to be
    // closed: it did not prove the token.
    bool TakeLines();
    // Checks the control's answer to the hello, once it is in, and proves
    // the token in turn. False when the answer does not prove it.
    bool CheckProof();
    // Keeps `line`, of `verb`, for after the proof, in place of an earlier
    // line of that verb.
    void Hold(const std::string& verb, const std::string& line);
    // Puts `line` in the queue and sends what it can.
    void Queue(const std::string& line);
    // Sends what waits in the queue as far as the socket takes it.
    void Flush();
    void WatchWritable();
    void CutOff();
    void Close();
    // Closes the channel and tells the handler.
    void End();

    int m_socket = -1;
    guint m_watch = 0;
    guint m_writeWatch = 0;
    guint m_cutOff = 0;
    std::string m_queue;
    std::size_t m_queueStart = 0; // what of m_queue has gone out
    guint m_proofTimer = 0;
    std::string m_token; // until the proof is done
    std::optional<engine::EngineOpening> m_opening;
    bool m_proven = false;
    // Lines sent before the proof, each with its verb, in the order sent.
    std::vector<std::pair<std::string, std::string>> m_held;
    engine::LineReader m_reader;
    CommandHandler m_onCommand;
    ClosedHandler m_onClosed;
};
