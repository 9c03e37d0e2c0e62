#include "engine_channel.h"

#include "engine_socket.h"
#include "engine-protocol/line_messages.h"

#include <bcrypt.h>

#include <algorithm>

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

EngineChannel::EngineChannel() {
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

EngineChannel::~EngineChannel() {
    Close();
    if (m_winsock)
        WSACleanup();
}

bool EngineChannel::Listen(std::string& error, const std::string& token) {
    if (!m_winsock) {
        error = "the socket layer is not available";
        return false;
    }
    if (!token.empty()) {
        m_token = token;
    } else {
        unsigned char random[kTokenBytes];
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            error = "no random numbers for the launch token";
            return false;
        }
        m_token = engine::HexText(random, sizeof random);
        SecureZeroMemory(random, sizeof random);
    }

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

EngineLaunch EngineChannel::LaunchOf(const std::wstring& program) const {
    return EngineLaunch(program, m_port, kTokenVariable, m_token);
}

bool EngineChannel::Start(const std::wstring& program, std::string& error) {
    return EngineLaunch::Start(LaunchOf(program), error);
}

bool EngineChannel::Admit(DWORD timeoutMs, std::string& error) {
    if (m_listener == INVALID_SOCKET) {
        error = "the channel is not listening";
        return false;
    }
    AdmittedEngine admitted =
        AdmitEngine(m_listener, m_token, GetTickCount64() + timeoutMs, timeoutMs, m_stopAdmission);
    ForgetToken();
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

bool EngineChannel::BeginAdmission(std::optional<EngineLaunch> launch, DWORD timeoutMs,
                                   Client* client, std::string& error) {
    if (m_listener == INVALID_SOCKET) {
        error = "the channel is not listening";
        return false;
    }
    if (!MakeWindow(error))
        return false;
    m_pClient = client;
    m_stopAdmission = false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    m_admission = std::thread([this, launch = std::move(launch), deadline, timeoutMs]() mutable {
        std::string startError;
        if (launch && !EngineLaunch::Start(std::move(*launch), startError))
            m_admitted.error = startError;
        else
            m_admitted = AdmitEngine(m_listener, m_token, deadline, timeoutMs, m_stopAdmission);
        PostMessageW(m_hwnd, kAdmissionMessage, 0, 0);
    });
    return true;
}

bool EngineChannel::Adopt(AdmittedEngine admitted, std::string& error) {
    m_lostToNeighbour = admitted.lostToNeighbour;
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
    ForgetToken();
    CloseSocket(m_listener);
    std::string error;
    bool admitted = Adopt(std::move(m_admitted), error);
    m_admitted = AdmittedEngine{};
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
    m_admitted = AdmittedEngine{};
}

void EngineChannel::ForgetToken() {
    SecureZeroMemory(m_token.data(), m_token.size());
    m_token.clear();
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
    const bool closed = m_socket == INVALID_SOCKET || ReadAvailable(m_socket, m_reader);
    TakeLines();
    if (closed)
        Close();
    const std::vector<engine::Message> messages = std::move(m_pending);
    m_pending.clear();
    if (m_pClient && (closed || !messages.empty()))
        m_pClient->OnEngineMessages(messages, closed);
}

void EngineChannel::TakeLines() {
    engine::TakeMessages(
        m_reader, engine::kEvents,
        [this](engine::Message&& message) { m_pending.push_back(std::move(message)); },
        // One bad line costs that line, never the channel and every view
        // drawn through it.
        [](engine::Dropped why) {
            LogEngine(why == engine::Dropped::kTooLong
                          ? "dropped a line from the engine: it is too long"
                          : "refused a malformed or unknown line from the engine");
        });
}

bool EngineChannel::WaitFor(std::string_view verb, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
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
        if (!WaitOnSocket(m_socket, false, deadline) || ReadAvailable(m_socket, m_reader))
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
    if (SendAll(m_socket, line, GetTickCount64() + kSendTimeoutMs))
        return true;
    LogEngine("closing the channel: " + SocketError("sending"));
    Lose();
    return false;
}

void EngineChannel::Lose() {
    // The client hears of it as of any other end of the channel, from the
    // message loop: the sender may be in the middle of its own work.
    CloseSocket(m_socket);
    if (m_hwnd)
        PostMessageW(m_hwnd, kSocketMessage, 0, 0);
}

void EngineChannel::Close() {
    StopAdmission();
    ForgetToken();
    CloseSocket(m_socket);
    CloseSocket(m_listener);
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}
