#include "engine_channel.h"

#include <bcrypt.h>

#include <algorithm>
#include <cwchar>

namespace {

// Posted by the socket layer when the engine's connection can be read or
// has closed, and by the channel itself for lines already buffered.
constexpr UINT kSocketMessage = WM_APP + 1;
// Posted by the admission's thread when it is over.
constexpr UINT kAdmissionMessage = WM_APP + 2;
constexpr wchar_t kWindowClass[] = L"TkEngineChannel";
constexpr std::size_t kTokenBytes = 32;
// How long a line may take to go out before the engine counts as stuck.
constexpr long kSendTimeoutMs = 2000;
// Connections served at once while the engine is admitted; more wait in
// the listener's queue.
constexpr std::size_t kMaxCandidates = 48;
// How soon the admission's thread notices that it is to stop.
constexpr ULONGLONG kStopCheckMs = 50;

std::string SocketError(const char* what) {
    return std::string(what) + " failed (" + std::to_string(WSAGetLastError()) + ")";
}

ULONGLONG Now() {
    return GetTickCount64();
}

// Whether `socket` becomes readable (or writable) before `deadline`.
bool WaitOnSocket(SOCKET socket, bool write, ULONGLONG deadline) {
    const ULONGLONG now = Now();
    if (now >= deadline)
        return false;
    const ULONGLONG left = deadline - now;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval timeout = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &timeout) == 1;
}

void CloseSocket(SOCKET& socket) {
    if (socket != INVALID_SOCKET) {
        closesocket(socket);
        socket = INVALID_SOCKET;
    }
}

// This process's environment with `name`=`value` in place of any earlier
// value, as a block for a new process.
std::wstring EnvironmentWith(const wchar_t* name, const std::wstring& value) {
    std::wstring block;
    const std::wstring prefix = std::wstring(name) + L"=";
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            if (_wcsnicmp(entry, prefix.c_str(), prefix.size()) != 0) {
                block += entry;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(strings);
    }
    block += prefix + value;
    block += L'\0';
    block += L'\0';
    return block;
}

// The class is registered once per process, with the procedure of the first call. A failed
// registration leaves the atom zero, so the next call tries again.
ATOM RegisterWindowClass(WNDPROC proc) {
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        atom = RegisterClassExW(&wc);
    }
    return atom;
}

} // namespace

void LogEngine(const std::string& text) {
    OutputDebugStringA(("TavemoKelvarn page engine: " + text + "\n").c_str());
}

EngineChannel::EngineChannel() {
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

EngineChannel::~EngineChannel() {
    // Joins the worker and closes the sockets while Winsock is still up; WSACleanup must come
    // after both.
    Close();
    if (m_winsock)
        WSACleanup();
}

bool EngineChannel::Listen(std::string& error) {
    if (!m_winsock) {
        error = "the socket layer is not available";
        return false;
    }
    unsigned char random[kTokenBytes];
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        error = "no random numbers for the launch token";
        return false;
    }
    m_token = engine::HexText(random, sizeof random);
    SecureZeroMemory(random, sizeof random);

    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listener == INVALID_SOCKET) {
        error = SocketError("socket");
        return false;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, SOMAXCONN) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = SocketError("listening on loopback");
        CloseSocket(m_listener);
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

EngineChannel::Launch EngineChannel::LaunchOf(const std::wstring& program) const {
    return {program, L"\"" + program + L"\" " + std::to_wstring(m_port),
            EnvironmentWith(kTokenVariable, std::wstring(m_token.begin(), m_token.end()))};
}

bool EngineChannel::CreateEngineProcess(Launch launch, std::string& error) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(launch.program.c_str(), launch.commandLine.data(), nullptr,
                                        nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                        launch.environment.data(), nullptr, &startup, &process);
    if (!started) {
        error = "the engine program could not be started (" + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Wine starts a native program outside its own process model: no
    // process handle comes back, and the thread field holds no handle of
    // ours (closing it would close whatever handle its bits name).
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}

bool EngineChannel::Start(const std::wstring& program, std::string& error) {
    return CreateEngineProcess(LaunchOf(program), error);
}

bool EngineChannel::Admit(DWORD timeoutMs, std::string& error) {
    if (m_listener == INVALID_SOCKET) {
        error = "the channel is not listening";
        return false;
    }
    Admitted admitted = RunAdmission(Now() + timeoutMs, timeoutMs);
    CloseSocket(m_listener);
    return Adopt(std::move(admitted), error);
}

bool EngineChannel::AdmitInBackground(DWORD timeoutMs, Client* client, std::string& error) {
    return BeginAdmission(std::nullopt, timeoutMs, client, error);
}

bool EngineChannel::StartInBackground(const std::wstring& program, DWORD timeoutMs, Client* client,
                                      std::string& error) {
    // A program that is not there is reported at once, as Start does.
    const DWORD attributes = GetFileAttributesW(program.c_str());
    // A directory does have attributes, so no last error is set for it and ERROR_ACCESS_DENIED
    // stands in: a missing file ends in "(2)", a directory in "(5)".
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "the engine program could not be started (" +
                std::to_string(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError()
                                                                     : ERROR_ACCESS_DENIED) +
                ")";
        return false;
    }
    // The environment is the one of this moment, as with Start.
    return BeginAdmission(LaunchOf(program), timeoutMs, client, error);
}

bool EngineChannel::BeginAdmission(std::optional<Launch> launch, DWORD timeoutMs, Client* client,
                                   std::string& error) {
    if (m_listener == INVALID_SOCKET) {
        error = "the channel is not listening";
        return false;
    }
    if (!MakeWindow(error))
        return false;
    m_pClient = client;
    m_stopAdmission = false;
    const ULONGLONG deadline = Now() + timeoutMs;
    m_admission = std::thread([this, launch = std::move(launch), deadline, timeoutMs]() mutable {
        std::string startError;
        if (launch && !CreateEngineProcess(std::move(*launch), startError))
            m_admitted.error = startError;
        else
            m_admitted = RunAdmission(deadline, timeoutMs);
        PostMessageW(m_hwnd, kAdmissionMessage, 0, 0);
    });
    return true;
}

namespace {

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

} // namespace

EngineChannel::Admitted EngineChannel::RunAdmission(ULONGLONG deadline, DWORD timeoutMs) const {
    Admitted admitted;
    std::vector<Candidate> candidates;
    std::string lastRefusal;
    const auto refuse = [&lastRefusal](Candidate& candidate, const std::string& reason) {
        CloseSocket(candidate.socket);
        lastRefusal = reason;
        LogEngine("refused a connection to the engine's port: " + reason);
    };
    while (!m_stopAdmission && admitted.socket == INVALID_SOCKET) {
        const ULONGLONG now = Now();
        if (now >= deadline)
            break;
        // Wakes for the earliest deadline, and often enough to be stopped.
        ULONGLONG wake = std::min(deadline, now + kStopCheckMs);
        fd_set readable;
        FD_ZERO(&readable);
        if (candidates.size() < kMaxCandidates)
            FD_SET(m_listener, &readable);
        for (const Candidate& candidate : candidates) {
            FD_SET(candidate.socket, &readable);
            wake = std::min(wake, candidate.deadline);
        }
        const ULONGLONG wait = wake > now ? wake - now : 0;
        timeval timeout = {static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &timeout) == SOCKET_ERROR)
            break;
        for (Candidate& candidate : candidates) {
            if (admitted.socket != INVALID_SOCKET) {
                CloseSocket(candidate.socket); // the engine is in: the rest go
                continue;
            }
            std::string line;
            std::string reason;
            if (FD_ISSET(candidate.socket, &readable)) {
                if (ReadFirstLine(candidate, line, reason)) {
                    if (IsHello(line, m_token, admitted.processId, reason)) {
                        admitted.socket = candidate.socket;
                        admitted.reader = std::move(candidate.reader);
                        candidate.socket = INVALID_SOCKET;
                    } else {
                        refuse(candidate, reason);
                    }
                } else if (!reason.empty()) {
                    refuse(candidate, reason);
                }
            } else if (Now() >= candidate.deadline) {
                refuse(candidate, "it sent no hello in time");
            }
        }
        std::erase_if(candidates, [](const Candidate& c) { return c.socket == INVALID_SOCKET; });
        if (admitted.socket == INVALID_SOCKET && FD_ISSET(m_listener, &readable)) {
            const SOCKET connection = accept(m_listener, nullptr, nullptr);
            if (connection != INVALID_SOCKET)
                candidates.push_back({connection, std::min(deadline, Now() + kHelloTimeoutMs), {}});
        }
    }
    for (Candidate& candidate : candidates)
        CloseSocket(candidate.socket);
    if (admitted.socket == INVALID_SOCKET) {
        if (m_stopAdmission)
            admitted.error = "the channel was closed while the engine was being admitted";
        else if (lastRefusal.empty())
            admitted.error = "no engine connected within " + std::to_string(timeoutMs) + " ms";
        else
            admitted.error = "no engine proved the launch token within " +
                             std::to_string(timeoutMs) +
                             " ms; refused the last connection: " + lastRefusal;
    }
    return admitted;
}

bool EngineChannel::Adopt(Admitted admitted, std::string& error) {
    if (admitted.socket == INVALID_SOCKET) {
        error = admitted.error;
        return false;
    }
    m_socket = admitted.socket;
    m_reader = std::move(admitted.reader);
    m_engineProcessId = admitted.processId;
    const BOOL noDelay = TRUE;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    return true;
}

void EngineChannel::OnAdmissionOver() {
    m_admission.join();
    CloseSocket(m_listener);
    std::string error;
    bool admitted = Adopt(std::move(m_admitted), error);
    m_admitted = Admitted{};
    if (admitted) {
        Client* client = m_pClient;
        admitted = Attach(client, error);
        if (!admitted)
            Close();
    }
    // The client may delete the channel here: nothing of it is touched after.
    if (m_pClient)
        m_pClient->OnEngineAdmitted(admitted, error);
}

void EngineChannel::StopAdmission() {
    if (!m_admission.joinable())
        return;
    m_stopAdmission = true;
    m_admission.join();
    CloseSocket(m_admitted.socket);
    m_admitted = Admitted{};
}

bool EngineChannel::MakeWindow(std::string& error) {
    if (m_hwnd)
        return true;
    if (!RegisterWindowClass(&EngineChannel::WindowProc)) {
        error = "the channel's window class could not be registered";
        return false;
    }
    m_hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd) {
        error = "the channel's window could not be made";
        return false;
    }
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

bool EngineChannel::Attach(Client* client, std::string& error) {
    if (m_socket == INVALID_SOCKET) {
        error = "no engine is connected";
        return false;
    }
    if (!MakeWindow(error))
        return false;
    m_pClient = client;
    // This also makes the socket non-blocking. Notices go to the window's thread, and further
    // FD_READ notices come only after the socket has been read.
    if (WSAAsyncSelect(m_socket, m_hwnd, kSocketMessage, FD_READ | FD_CLOSE) != 0) {
        error = SocketError("WSAAsyncSelect");
        return false;
    }
    // Lines that came with the hello wait in the reader already.
    PostMessageW(m_hwnd, kSocketMessage, 0, 0);
    return true;
}

LRESULT CALLBACK EngineChannel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketMessage) {
        // Every notice means the same: read what is there. A closed channel
        // has already let go of the window's pointer.
        if (auto* self = reinterpret_cast<EngineChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->OnSocketReady();
        return 0;
    }
    if (message == kAdmissionMessage) {
        if (auto* self = reinterpret_cast<EngineChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->OnAdmissionOver();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void EngineChannel::OnSocketReady() {
    const bool closed = m_socket == INVALID_SOCKET || ReadAvailable();
    TakeLines();
    if (closed)
        Close();
    const std::vector<engine::Message> messages = std::move(m_pending);
    m_pending.clear();
    if (m_pClient && (closed || !messages.empty()))
        m_pClient->OnEngineMessages(messages, closed);
}

bool EngineChannel::ReadAvailable() {
    for (char buffer[16384];;) {
        const int n = recv(m_socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_reader.Append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        return n == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
    }
}

void EngineChannel::TakeLines() {
    std::string line;
    for (;;) {
        const auto result = m_reader.Next(line);
        if (result == engine::LineReader::Result::kNeedMore)
            return;
        // One bad line costs that line, never the channel and every view
        // drawn through it.
        if (result == engine::LineReader::Result::kTooLong) {
            LogEngine("dropped a line from the engine: it is too long");
            continue;
        }
        engine::Message message;
        if (engine::ParseLine(line, message) && message.verb != "hello" &&
            engine::IsKnown(message, engine::kEvents))
            m_pending.push_back(std::move(message));
        else
            LogEngine("refused a malformed or unknown line from the engine");
    }
}

bool EngineChannel::WaitFor(std::string_view verb, DWORD timeoutMs) {
    const ULONGLONG deadline = Now() + timeoutMs;
    bool found = false;
    while (m_socket != INVALID_SOCKET) {
        TakeLines();
        const auto match =
            std::find_if(m_pending.begin(), m_pending.end(),
                         [verb](const engine::Message& m) { return m.verb == verb; });
        if (match != m_pending.end()) {
            m_pending.erase(match);
            found = true;
            break;
        }
        if (!WaitOnSocket(m_socket, false, deadline) || ReadAvailable())
            break;
    }
    // Whatever else came, or the close, is handled as if it had just
    // arrived.
    if (m_hwnd)
        PostMessageW(m_hwnd, kSocketMessage, 0, 0);
    return found;
}

bool EngineChannel::Send(std::string_view verb, std::initializer_list<std::string_view> args) {
    return Send(
        engine::Message{std::string(verb), std::vector<std::string>(args.begin(), args.end())});
}

bool EngineChannel::Send(const engine::Message& message) {
    if (m_socket == INVALID_SOCKET)
        return false;
    const std::string line = engine::FormatLine(message);
    if (line.size() > engine::kMaxLineLength + 1) {
        LogEngine("not sending a " + message.verb + " line: it is too long for the engine");
        return false;
    }
    const ULONGLONG deadline = Now() + kSendTimeoutMs;
    std::size_t sent = 0;
    while (sent < line.size()) {
        const int n = send(m_socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK && WaitOnSocket(m_socket, true, deadline))
            continue;
        LogEngine("closing the channel: " + SocketError("sending"));
        Close();
        return false;
    }
    return true;
}

void EngineChannel::Close() {
    // Comes first because the worker uses m_listener until it is joined.
    StopAdmission();
    CloseSocket(m_socket);
    CloseSocket(m_listener);
    if (m_hwnd) {
        // Cleared before the window goes, so a late notice finds no channel. The client is not
        // told from here, and m_pClient stays set for callers that report the end themselves.
        // DestroyWindow works only on the thread that made the window, so Close belongs there too.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}
