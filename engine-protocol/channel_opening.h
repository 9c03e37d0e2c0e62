// The opening of the channel (kOpening) as each end takes it, line by line
// and free of any socket. The engine says hello with its challenge; the
// control answers with its own challenge and its proof; the engine, once
// that proof holds, answers with its proof, which the control checks. Until
// an end has the other's proof, no line of the other is handed on: the
// first line out of turn, or a proof that does not hold, refuses the other
// end for good.
#pragma once

#include "channel_proof.h"
#include "engine_protocol.h"

#include <string>
#include <string_view>

namespace engine {

enum class Step {
    kReply,   // the line is taken; send `reply`
    kProven,  // the other end has proven the token; send `reply` when not empty
    kRefused, // the other end is not to be heard, now or ever
    kOpen,    // the opening is over: the line is one to hand on
};

// The engine's end. `token` must outlive the opening, and is only read.
class EngineOpening {
public:
    EngineOpening(const Hashes& hashes, std::string_view token, std::string challenge);
    // The hello that opens the channel: the engine's challenge and `processId`.
    std::string Hello(long long processId) const;
    // The control's line; its first must prove the token, and is answered
    // with the engine's proof.
    Step Take(std::string_view line, std::string& reply);
    bool IsProven() const { return m_state == State::kProven; }

private:
    enum class State { kWaiting, kProven, kRefused };

    Step Refuse();

    const Hashes* m_hashes;
    std::string_view m_token;
    std::string m_challenge;
    State m_state = State::kWaiting;
};

// The control's end of one connection. `token` must outlive the opening,
// and is only read.
class ControlOpening {
public:
    ControlOpening(const Hashes& hashes, std::string_view token, std::string challenge);
    // The engine's lines: its hello, answered with the control's challenge
    // and proof, then its proof.
    Step Take(std::string_view line, std::string& reply);
    bool HeardHello() const { return !m_engineChallenge.empty(); }
    bool IsProven() const { return m_state == State::kProven; }
    // The engine's process id, as its hello gave it.
    unsigned long ProcessId() const { return m_processId; }

private:
    enum class State { kWaitingForHello, kWaitingForProof, kProven, kRefused };

    Step TakeHello(std::string_view line, std::string& reply);
    Step TakeProof(std::string_view line);
    Step Refuse();

    const Hashes* m_hashes;
    std::string_view m_token;
    std::string m_challenge;
    std::string m_engineChallenge;
    unsigned long m_processId = 0;
    State m_state = State::kWaitingForHello;
};

} // namespace engine
