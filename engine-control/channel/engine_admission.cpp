#include "engine_admission.h"

#include "engine_socket.h"
#include "system_hashes.h"
#include "engine-control/engine_log.h"
#include "engine-protocol/channel_opening.h"

#include <bcrypt.h>

#include <algorithm>
#include <vector>

namespace {

// Past this many connections at once, each newcomer costs the oldest one
// that has said nothing yet its place: the port keeps accepting, and the
// system's sockets are not all spent on a neighbour's.
constexpr std::size_t kCrowd = 256;
// How soon the admission notices that it is to stop.
constexpr ULONGLONG kStopCheckMs = 50;
// An opening line is a verb and two short arguments.
constexpr std::size_t kMaxOpeningLine = 512;

// A connection that has not yet shown whether it is the engine.
struct Candidate {
    SOCKET socket = INVALID_SOCKET;
    ULONGLONG deadline = 0;
    engine::LineReader reader;
    std::size_t unread = 0; // bytes in the reader without a whole line
    engine::ControlOpening opening;
};

std::string NewChallenge() {
    unsigned char random[engine::kChallengeBytes];
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return {};
    return engine::HexText(random, sizeof random);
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
    bool Wait(std::vector<WSAPOLLFD>& polled) const;
    void Hear(Candidate& candidate, short events);
    // Takes the whole lines `candidate` sent; false once it is refused.
    bool TakeLine(Candidate& candidate);
    // Answers its hello, or admits it once its proof holds.
    void TakeOpening(Candidate& candidate, const std::string& line);
    void Admit(Candidate& candidate);
    // `impostor`: it spoke, and not as the engine.
    void Refuse(Candidate& candidate, const std::string& reason, bool impostor);
    void AcceptNewcomer();
    void MakeRoom();
    std::string Failure(DWORD timeoutMs) const;

    const SOCKET m_listener;
    const std::string& m_token;
    const ULONGLONG m_deadline;
    const std::atomic<bool>& m_stop;
    AdmittedEngine m_admitted;
    std::vector<Candidate> m_candidates;
    std::string m_lastRefusal;
    bool m_refusedImpostor = false;
};

AdmittedEngine Admission::Run(DWORD timeoutMs) {
    std::vector<WSAPOLLFD> polled;
    while (!IsOver() && GetTickCount64() < m_deadline) {
        if (!Wait(polled))
            break;
        for (std::size_t i = 0; i < m_candidates.size(); ++i) {
            if (m_admitted.socket != INVALID_SOCKET)
                CloseSocket(m_candidates[i].socket); // the engine is in: the rest go
            else
                Hear(m_candidates[i], polled[i + 1].revents);
        }
        std::erase_if(m_candidates, [](const Candidate& c) { return c.socket == INVALID_SOCKET; });
        if (m_admitted.socket == INVALID_SOCKET && (polled[0].revents & POLLRDNORM))
            AcceptNewcomer();
    }
    for (Candidate& candidate : m_candidates)
        CloseSocket(candidate.socket);
    if (m_admitted.socket == INVALID_SOCKET) {
        m_admitted.error = Failure(timeoutMs);
        m_admitted.lostToNeighbour = m_refusedImpostor && !m_stop;
    }
    return std::move(m_admitted);
}

bool Admission::Wait(std::vector<WSAPOLLFD>& polled) const {
    const ULONGLONG now = GetTickCount64();
    ULONGLONG wake = std::min(m_deadline, now + kStopCheckMs);
    polled.assign(1, WSAPOLLFD{m_listener, POLLRDNORM, 0});
    for (const Candidate& candidate : m_candidates) {
        polled.push_back(WSAPOLLFD{candidate.socket, POLLRDNORM, 0});
        wake = std::min(wake, candidate.deadline);
    }
    const int wait = static_cast<int>(wake > now ? wake - now : 0);
    return WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), wait) != SOCKET_ERROR;
}

void Admission::Hear(Candidate& candidate, short events) {
    if (!(events & (POLLRDNORM | POLLHUP | POLLERR))) {
        if (GetTickCount64() >= candidate.deadline)
            Refuse(candidate, "it did not prove the launch token in time", false);
        return;
    }
    char buffer[512];
    const int n = recv(candidate.socket, buffer, sizeof buffer, 0);
    if (n <= 0) {
        Refuse(candidate, "it closed before it proved the launch token", false);
        return;
    }
    candidate.reader.Append(buffer, static_cast<std::size_t>(n));
    candidate.unread += static_cast<std::size_t>(n);
    while (candidate.socket != INVALID_SOCKET && m_admitted.socket == INVALID_SOCKET &&
           TakeLine(candidate)) {
    }
}

bool Admission::TakeLine(Candidate& candidate) {
    std::string line;
    switch (candidate.reader.Next(line)) {
    case engine::LineReader::Result::kLine:
        candidate.unread = 0;
        TakeOpening(candidate, line);
        return true;
    case engine::LineReader::Result::kTooLong:
        Refuse(candidate, "its first line is too long", true);
        return false;
    default:
        if (candidate.unread > kMaxOpeningLine)
            Refuse(candidate, "its first line is too long", true);
        return false;
    }
}

void Admission::TakeOpening(Candidate& candidate, const std::string& line) {
    const bool heardHello = candidate.opening.HeardHello();
    std::string reply;
    switch (candidate.opening.Take(line, reply)) {
    case engine::Step::kReply:
        if (send(candidate.socket, reply.data(), static_cast<int>(reply.size()), 0) !=
            static_cast<int>(reply.size()))
            Refuse(candidate, "it could not be answered", false);
        break;
    case engine::Step::kProven:
        Admit(candidate);
        break;
    default:
        Refuse(candidate,
               heardHello ? "it did not prove the launch token" : "its first line is not a hello",
               true);
    }
}

void Admission::Admit(Candidate& candidate) {
    m_admitted.socket = candidate.socket;
    m_admitted.reader = std::move(candidate.reader);
    m_admitted.processId = candidate.opening.ProcessId();
    candidate.socket = INVALID_SOCKET;
}

void Admission::Refuse(Candidate& candidate, const std::string& reason, bool impostor) {
    CloseSocket(candidate.socket);
    m_lastRefusal = reason;
    m_refusedImpostor = m_refusedImpostor || impostor;
    LogEngine("refused a connection to the engine's port: " + reason);
}

void Admission::AcceptNewcomer() {
    SOCKET connection = accept(m_listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET)
        return;
    std::string challenge = NewChallenge();
    if (challenge.empty() || m_token.empty()) {
        CloseSocket(connection);
        m_lastRefusal = "no challenge could be made for it";
        LogEngine("refused a connection to the engine's port: " + m_lastRefusal);
        return;
    }
    MakeRoom();
    m_candidates.push_back(Candidate{connection,
                                     std::min(m_deadline, GetTickCount64() + kEngineHelloTimeoutMs),
                                     {},
                                     0,
                                     {SystemHashes::Instance(), m_token, std::move(challenge)}});
}

void Admission::MakeRoom() {
    if (m_candidates.size() < kCrowd)
        return;
    // Candidates are kept in the order they came.
    const auto silent =
        std::find_if(m_candidates.begin(), m_candidates.end(),
                     [](const Candidate& c) { return !c.opening.HeardHello() && c.unread == 0; });
    auto& oldest = silent != m_candidates.end() ? *silent : m_candidates.front();
    Refuse(oldest, "too many connections at once; it was the oldest", false);
    m_candidates.erase(m_candidates.begin() + (&oldest - m_candidates.data()));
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
