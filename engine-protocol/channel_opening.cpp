#include "channel_opening.h"

#include <utility>

namespace engine {

namespace {

// `line` as the opening line `verb`, with its number of arguments.
bool IsOpening(std::string_view line, std::string_view verb, Message& message) {
    return ParseLine(line, message) && message.verb == verb && IsKnown(message, kOpening);
}

} // namespace

EngineOpening::EngineOpening(const Hashes& hashes, std::string_view token, std::string challenge)
    : m_hashes(&hashes), m_token(token), m_challenge(std::move(challenge)) {}

std::string EngineOpening::Hello(long long processId) const {
    return FormatLine("hello", {m_challenge, std::to_string(processId)});
}

Step EngineOpening::Take(std::string_view line, std::string& reply) {
    reply.clear();
    if (m_state == State::kProven)
        return Step::kOpen;
    Message answer;
    // Without a challenge of its own the engine could be fed an old
    // answer: it then proves nothing and obeys no one.
    if (m_state == State::kRefused || !IsChallenge(m_challenge) ||
        !IsOpening(line, "challenge", answer) ||
        !ProofHolds(*m_hashes, Prover::kControl, m_token, m_challenge, answer.args[0],
                    answer.args[1]))
        return Refuse();
    const std::string proof =
        ProofOf(*m_hashes, Prover::kEngine, m_token, m_challenge, answer.args[0]);
    if (proof.empty())
        return Refuse();
    m_state = State::kProven;
    reply = FormatLine("proof", {proof});
    return Step::kProven;
}

Step EngineOpening::Refuse() {
    m_state = State::kRefused;
    return Step::kRefused;
}

ControlOpening::ControlOpening(const Hashes& hashes, std::string_view token, std::string challenge)
    : m_hashes(&hashes), m_token(token), m_challenge(std::move(challenge)) {}

Step ControlOpening::Take(std::string_view line, std::string& reply) {
    reply.clear();
    switch (m_state) {
    case State::kWaitingForHello:
        return TakeHello(line, reply);
    case State::kWaitingForProof:
        return TakeProof(line);
    case State::kProven:
        return Step::kOpen;
    default:
        return Step::kRefused;
    }
}

Step ControlOpening::TakeHello(std::string_view line, std::string& reply) {
    Message hello;
    long long id = 0;
    if (m_token.empty() || !IsChallenge(m_challenge) || !IsOpening(line, "hello", hello) ||
        !IsChallenge(hello.args[0]) || !ParseInteger(hello.args[1], 1, 0x7FFFFFFF, id))
        return Refuse();
    const std::string proof =
        ProofOf(*m_hashes, Prover::kControl, m_token, hello.args[0], m_challenge);
    if (proof.empty())
        return Refuse();
    m_engineChallenge = hello.args[0];
    m_processId = static_cast<unsigned long>(id);
    m_state = State::kWaitingForProof;
    reply = FormatLine("challenge", {m_challenge, proof});
    return Step::kReply;
}

Step ControlOpening::TakeProof(std::string_view line) {
    Message proof;
    if (!IsOpening(line, "proof", proof) ||
        !ProofHolds(*m_hashes, Prover::kEngine, m_token, m_engineChallenge, m_challenge,
                    proof.args[0]))
        return Refuse();
    m_state = State::kProven;
    return Step::kProven;
}

Step ControlOpening::Refuse() {
    m_state = State::kRefused;
    return Step::kRefused;
}

} // namespace engine
