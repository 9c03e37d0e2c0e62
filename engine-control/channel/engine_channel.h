// The control's end of the loopback channel to an out-of-process page engine
// (a native program that draws the pages when the program runs under Wine).
//
// The channel listens on 127.0.0.1 only, starts the engine with the port on
// its command line and a fresh random token in its environment (which, unlike
// a command line, other local users cannot read), and admits the first
// connection that proves the token, having proven it in turn, without
// either end sending it (engine_admission.h says how, and how the others
// are refused). Once admitted, the engine's lines arrive
// through the window message loop of the thread.
#pragma once

#include "engine_admission.h"
#include "engine_launch.h"
#include "engine-control/engine_log.h"
#include "engine-protocol/engine_protocol.h"

#include <winsock2.h>

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class EngineChannel {
public:
    class Client {
    public:
        // The engine's lines since the last call, in order, each known and
        // well formed; `closed` when the engine went away after them. The
        // client may delete the channel inside the call.
        virtual void OnEngineMessages(const std::vector<engine::Message>& messages,
                                      bool closed) = 0;
        // The admission begun by AdmitInBackground is over: the engine is in
        // and its lines follow, or none proved the token in time (`error`
        // says why). The client may delete the channel inside the call.
        virtual void OnEngineAdmitted(bool /*admitted*/, const std::string& /*error*/) {}

    protected:
        ~Client() = default;
    };

    // The environment variable that carries the token to the engine.
    static constexpr wchar_t kTokenVariable[] = L"TK_ENGINE_TOKEN";

    EngineChannel();
    ~EngineChannel();
    EngineChannel(const EngineChannel&) = delete;
    EngineChannel& operator=(const EngineChannel&) = delete;

    // Listens on a loopback port of the system's choice, with a new token,
    // or with `token` when it is not empty (the one a waiting engine has).
    bool Listen(std::string& error, const std::string& token = {});
    unsigned short Port() const { return m_port; }
    // The token until the admission is over; it is wiped then, whatever
    // its outcome: nothing needs it once the engine has proven it.
    const std::string& Token() const { return m_token; }
    // Starts `program` with the port as its one argument and the token in
    // its environment.
    bool Start(const std::wstring& program, std::string& error);
    // How long one connection may stay silent before it is refused.
    static constexpr DWORD kHelloTimeoutMs = kEngineHelloTimeoutMs;

    // Waits up to `timeoutMs` for a connection that proves the token,
    // refusing the others, and stops listening. False, with the reason, when
    // none did.
    bool Admit(DWORD timeoutMs, std::string& error);
    // The same on a worker thread: returns at once, and the outcome reaches
    // `client` through the message loop of this thread, followed by the
    // engine's lines when it is in.
    bool AdmitInBackground(DWORD timeoutMs, Client* client, std::string& error);
    // Starts `program` as Start does and admits it, both on the worker
    // thread: creating the process takes this thread no time either. A
    // program that cannot be started reaches `client` as an engine not
    // admitted, with the reason; one that is not there is refused at once.
    bool StartInBackground(const std::wstring& program, DWORD timeoutMs, Client* client,
                           std::string& error);
    bool IsAdmitting() const { return m_admission.joinable(); }
    // The admission that just failed lost its time to a neighbour that
    // spoke on the port, not to the engine.
    bool AdmissionLostToNeighbour() const { return m_lostToNeighbour; }
    // The engine's own process id, as its hello line gave it.
    unsigned long EngineProcessId() const { return m_engineProcessId; }

    // From now on the engine's lines reach `client`.
    bool Attach(Client* client, std::string& error);
    // False once the channel is closed or the line could not be sent, which
    // loses the channel (see Lose); a line longer than the engine reads is
    // not sent, and the channel stays.
    bool Send(std::string_view verb, std::initializer_list<std::string_view> args = {});
    bool Send(const engine::Message& message);
    // Waits up to `timeoutMs` for the engine's line `verb` and takes it. The
    // other lines that come meanwhile reach the client afterwards, in order,
    // through the message loop. False when none came in time or the engine
    // went away.
    bool WaitFor(std::string_view verb, DWORD timeoutMs);
    bool IsOpen() const { return m_socket != INVALID_SOCKET; }
    // Closes the connection; the engine ends when it sees the close.
    void Close();
    // Closes the connection as lost: the client hears of it through the
    // message loop as an engine that went away.
    void Lose();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Reads what arrived and hands it to the client. May be the channel's
    // last act: the client may delete it.
    void OnSocketReady();
    // Moves the complete, well-formed lines read so far to m_pending and
    // drops the others.
    void TakeLines();
    // Takes the admitted connection as the channel's own. False, with the
    // reason, when there is none.
    bool Adopt(AdmittedEngine admitted, std::string& error);
    void OnAdmissionOver();
    void StopAdmission();
    void ForgetToken();
    bool MakeWindow(std::string& error);
    EngineLaunch LaunchOf(const std::wstring& program) const;
    // The worker of both background admissions, which starts `launch`
    // first when there is one.
    bool BeginAdmission(std::optional<EngineLaunch> launch, DWORD timeoutMs, Client* client,
                        std::string& error);

    bool m_winsock = false;
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::string m_token;
    unsigned long m_engineProcessId = 0;
    engine::LineReader m_reader;
    std::vector<engine::Message> m_pending; // read, not yet handed to the client
    HWND m_hwnd = nullptr;
    Client* m_pClient = nullptr;
    std::thread m_admission;
    std::atomic<bool> m_stopAdmission{false};
    AdmittedEngine m_admitted; // written by the admission's thread before it ends
    bool m_lostToNeighbour = false;
};
