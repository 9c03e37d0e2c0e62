#include "engine_admission.h"

#include "engine_log.h"
#include "engine_socket.h"

#include <algorithm>
#include <vector>

namespace {

// Connections served at once while the engine is admitted; more wait in
// the listener's queue.
constexpr std::size_t kMaxCandidates = 48;
// How soon the admission notices that it is to stop.
constexpr ULONGLONG kStopCheckMs = 50;

// A connection that has not yet shown whether it is the engine.
struct Candidate {
    SOCKET socket = INVALID_SOCKET;
    ULONGLONG deadline = 0;
    engine::LineReader reader;
};

// Whether `line` is the engine's hello proving `token`; its process id.
bool IsHello(const std::string& line, const std::string& token, unsigned long& processId,
             std::string& reason) {
    engine::Message hello;
    long long id = 0;
    if (!engine::ParseLine(line, hello) || hello.verb != "hello" ||
        !engine::IsKnown(hello, engine::kEvents) ||
        !engine::ParseInteger(hello.args[1], 1, 0x7FFFFFFF, id)) {
        reason = "its first line is not a hello";
        return false;
    }
    if (!engine::TokensEqual(token, hello.args[0])) {
        reason = "it did not prove the launch token";
        return false;
    }
    processId = static_cast<unsigned long>(id);
    return true;
}

// Reads what `candidate` sent. True once it has a whole first line in
// `line`; false, with `reason` set when it is to be refused, otherwise.
bool ReadFirstLine(Candidate& candidate, std::string& line, std::string& reason) {
    char buffer[512];
    const int n = recv(candidate.socket, buffer, sizeof buffer, 0);
    if (n <= 0) {
        reason = "it closed before its hello";
        return false;
    }
    candidate.reader.Append(buffer, static_cast<std::size_t>(n));
    switch (candidate.reader.Next(line)) {
    case engine::LineReader::Result::kLine:
        return true;
    case engine::LineReader::Result::kTooLong:
        reason = "its first line is too long";
        return false;
    default:
        return false;
    }
}

// One admission, from the first wait to its outcome.
class Admission {
public:
    Admission(SOCKET listener, const std::string& token, ULONGLONG deadline,
              const std::atomic<bool>& stop)
        : m_listener(listener), m_token(token), m_deadline(deadline), m_stop(stop) {}

    AdmittedEngine Run(DWORD timeoutMs);

private:
    bool IsOver() const { return m_stop || m_admitted.socket != INVALID_SOCKET; }
    // Waits for the listener or a candidate to be read, until the earliest
    // deadline and never longer than a stop check. False when it cannot.
    bool Wait(fd_set& readable) const;
    void Hear(Candidate& candidate, const fd_set& readable);
    void Admit(Candidate& candidate);
    void Refuse(Candidate& candidate, const std::string& reason);
    void AcceptNewcomer(const fd_set& readable);
    std::string Failure(DWORD timeoutMs) const;

    const SOCKET m_listener;
    const std::string& m_token;
    const ULONGLONG m_deadline;
    const std::atomic<bool>& m_stop;
    AdmittedEngine m_admitted;
    std::vector<Candidate> m_candidates;
    std::string m_lastRefusal;
};

AdmittedEngine Admission::Run(DWORD timeoutMs) {
    while (!IsOver() && GetTickCount64() < m_deadline) {
        fd_set readable;
        if (!Wait(readable))
            break;
        for (Candidate& candidate : m_candidates) {
            if (m_admitted.socket != INVALID_SOCKET)
                CloseSocket(candidate.socket); // the engine is in: the rest go
            else
                Hear(candidate, readable);
        }
        std::erase_if(m_candidates, [](const Candidate& c) { return c.socket == INVALID_SOCKET; });
        if (m_admitted.socket == INVALID_SOCKET)
            AcceptNewcomer(readable);
    }
    for (Candidate& candidate : m_candidates)
        CloseSocket(candidate.socket);
    if (m_admitted.socket == INVALID_SOCKET)
        m_admitted.error = Failure(timeoutMs);
    return std::move(m_admitted);
}

bool Admission::Wait(fd_set& readable) const {
    const ULONGLONG now = GetTickCount64();
    ULONGLONG wake = std::min(m_deadline, now + kStopCheckMs);
    FD_ZERO(&readable);
    if (m_candidates.size() < kMaxCandidates)
        FD_SET(m_listener, &readable);
    for (const Candidate& candidate : m_candidates) {
        FD_SET(candidate.socket, &readable);
        wake = std::min(wake, candidate.deadline);
    }
    const ULONGLONG wait = wake > now ? wake - now : 0;
    timeval timeout = {static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &timeout) != SOCKET_ERROR;
}

void Admission::Hear(Candidate& candidate, const fd_set& readable) {
    if (!FD_ISSET(candidate.socket, &readable)) {
        if (GetTickCount64() >= candidate.deadline)
            Refuse(candidate, "it sent no hello in time");
        return;
    }
    std::string line;
    std::string reason;
    if (ReadFirstLine(candidate, line, reason)) {
        if (IsHello(line, m_token, m_admitted.processId, reason))
            Admit(candidate);
        else
            Refuse(candidate, reason);
    } else if (!reason.empty()) {
        Refuse(candidate, reason);
    }
}

void Admission::Admit(Candidate& candidate) {
    m_admitted.socket = candidate.socket;
    m_admitted.reader = std::move(candidate.reader);
    candidate.socket = INVALID_SOCKET;
}

void Admission::Refuse(Candidate& candidate, const std::string& reason) {
    CloseSocket(candidate.socket);
    m_lastRefusal = reason;
    LogEngine("refused a connection to the engine's port: " + reason);
}

void Admission::AcceptNewcomer(const fd_set& readable) {
    if (!FD_ISSET(m_listener, &readable))
        return;
    const SOCKET connection = accept(m_listener, nullptr, nullptr);
    if (connection != INVALID_SOCKET)
        m_candidates.push_back(
            {connection, std::min(m_deadline, GetTickCount64() + kEngineHelloTimeoutMs), {}});
}

std::string Admission::Failure(DWORD timeoutMs) const {
    if (m_stop)
        return "the channel was closed while the engine was being admitted";
    if (m_lastRefusal.empty())
        return "no engine connected within " + std::to_string(timeoutMs) + " ms";
    return "no engine proved the launch token within " + std::to_string(timeoutMs) +
           " ms; refused the last connection: " + m_lastRefusal;
}

} // namespace

AdmittedEngine AdmitEngine(SOCKET listener, const std::string& token, ULONGLONG deadline,
                           DWORD timeoutMs, const std::atomic<bool>& stop) {
    return Admission(listener, token, deadline, stop).Run(timeoutMs);
}
