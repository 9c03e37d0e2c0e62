#include "engine_connection.h"

#include <utility>
#include <vector>

namespace {

// An engine that lived shorter than this died of something that may kill
// the next one too: only a few such are started again, further apart.
constexpr ULONGLONG kStableLifeMs = 30000;
constexpr int kMaxQuickDeaths = 3;
// The views show the window behind them meanwhile.
constexpr UINT kRestartDelayMs = 1500;
constexpr DWORD kPurgeTimeoutMs = 5000;

std::weak_ptr<EngineConnection> g_running;

} // namespace

std::shared_ptr<EngineConnection> EngineConnection::Join(const std::wstring& program,
                                                         std::string& error) {
    if (auto running = g_running.lock())
        return running;
    std::shared_ptr<EngineConnection> connection(new EngineConnection(program));
    if (!connection->Start(error))
        return nullptr;
    g_running = connection;
    return connection;
}

std::shared_ptr<EngineConnection> EngineConnection::Running() {
    return g_running.lock();
}

EngineConnection::EngineConnection(const std::wstring& program) : m_program(program) {}

EngineConnection::~EngineConnection() {
    KeepSessionCookies({});
    StopPinging();
    if (m_restartTimer)
        KillTimer(nullptr, m_restartTimer);
    if (m_channel) {
        m_channel->Send("quit");
        m_channel->Close();
    }
}

bool EngineConnection::Start(std::string& error) {
    // The first engine may be waiting already, started by the program's
    // start script while Wine started.
    if (std::optional<WaitingEngine> waiting = TakeWaitingEngine()) {
        if (Adopt(*waiting, error))
            return true;
        LogEngine("the waiting engine cannot be taken: " + error + "; starting one");
    }
    auto channel = std::make_unique<EngineChannel>();
    if (!channel->Listen(error) ||
        !channel->StartInBackground(m_program, kAdmitTimeoutMs, this, error)) {
        error = "the engine did not start: " + error;
        return false;
    }
    m_channel = std::move(channel);
    m_startedAt = GetTickCount64();
    return true;
}

bool EngineConnection::Adopt(WaitingEngine& waiting, std::string& error) {
    auto channel = std::make_unique<EngineChannel>();
    const bool told = channel->Listen(error, waiting.token) &&
                      TellWaitingEngine(waiting, channel->Port(), error) &&
                      channel->AdmitInBackground(kAdoptTimeoutMs, this, error);
    SecureZeroMemory(waiting.token.data(), waiting.token.size());
    if (!told)
        return false;
    m_channel = std::move(channel);
    m_startedAt = GetTickCount64();
    m_adopting = true;
    m_waitingFolder = waiting.folder;
    return true;
}

void EngineConnection::OnEngineAdmitted(bool admitted, const std::string& error) {
    // A view may let go of the last reference while it is told.
    const std::shared_ptr<EngineConnection> self = g_running.lock();
    // Whatever came of it, the port the waiting engine was told is
    // listened on no more: nobody may find it there later.
    if (m_adopting)
        StopWaiting(WaitingEngine{{}, std::exchange(m_waitingFolder, {})});
    if (!admitted && std::exchange(m_adopting, false)) {
        // No one to wait for: the program starts its own at once.
        LogEngine("the waiting engine did not come: " + error);
        m_channel.reset();
        Restart();
        return;
    }
    m_adopting = false;
    if (!admitted) {
        LogEngine("the engine was not admitted: " + error);
        OnLost(!m_channel->AdmissionLostToNeighbour());
        return;
    }
    m_startedAt = GetTickCount64();
    StartPinging();
    // Ahead of every line of the views, which the engine holds until the
    // cookies are back.
    if (!m_sessionCookies.empty())
        m_channel->Send("sessioncookies", {m_sessionCookies});
    TellViews(&View::OnEngineBack);
}

void EngineConnection::KeepSessionCookies(std::string cookies) {
    SecureZeroMemory(m_sessionCookies.data(), m_sessionCookies.size());
    m_sessionCookies = std::move(cookies);
}

void EngineConnection::TellViews(void (View::*event)()) {
    // A view told may remove itself or another.
    for (const auto& [id, view] : std::map<long long, View*>(m_views)) {
        if (m_views.count(id))
            (view->*event)();
    }
}

long long EngineConnection::AddView(View* view) {
    const long long id = m_nextId++;
    m_views[id] = view;
    return id;
}

void EngineConnection::RemoveView(long long id) {
    if (m_views.erase(id))
        SendToView(id, "close");
}

bool EngineConnection::SendToView(long long id, std::string_view verb,
                                  std::initializer_list<std::string_view> args) {
    if (!IsOpen())
        return false;
    engine::Message message{std::string(verb), {std::to_string(id)}};
    for (const std::string_view arg : args)
        message.args.emplace_back(arg);
    return m_channel->Send(message);
}

unsigned long EngineConnection::ProcessId() const {
    return IsOpen() ? m_channel->EngineProcessId() : 0;
}

bool EngineConnection::PurgeCaches(DWORD timeoutMs) {
    return IsOpen() && m_channel->Send("purge") && m_channel->WaitFor("purged", timeoutMs);
}

void EngineConnection::OnEngineMessages(const std::vector<engine::Message>& messages, bool closed) {
    // A view may let go of the last reference while it handles its line.
    const std::shared_ptr<EngineConnection> self = g_running.lock();
    for (engine::Message message : messages) {
        if (message.verb == "pong") {
            m_awaitingPong = false;
            continue;
        }
        if (message.verb == "sessioncookies") {
            KeepSessionCookies(std::move(message.args[0]));
            continue;
        }
        long long id = 0;
        if (!engine::TakeViewId(message, engine::kEvents, id))
            continue; // an answer nobody waits for any more
        const auto view = m_views.find(id);
        if (view != m_views.end())
            view->second->OnEngineMessage(message);
    }
    if (closed) {
        LogEngine("the engine closed its channel");
        OnLost();
    }
}

void EngineConnection::OnLost(bool died) {
    // The channel's last act was to call here; it may go now.
    StopPinging();
    m_channel.reset();
    if (died)
        m_quickDeaths = GetTickCount64() - m_startedAt < kStableLifeMs ? m_quickDeaths + 1 : 0;
    TellViews(&View::OnEngineLost);
    ScheduleRestart();
}

void EngineConnection::ScheduleRestart() {
    if (m_quickDeaths > kMaxQuickDeaths) {
        LogEngine("the engine keeps dying; not starting it again");
        return;
    }
    m_restartTimer = SetTimer(nullptr, 0, kRestartDelayMs * (1 + m_quickDeaths),
                              &EngineConnection::OnRestartTimer);
}

void CALLBACK EngineConnection::OnRestartTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    const auto self = g_running.lock();
    if (self && self->m_restartTimer == timer) {
        self->m_restartTimer = 0;
        self->Restart();
    }
}

void EngineConnection::StartPinging() {
    StopPinging();
    m_pingTimer = SetTimer(nullptr, 0, kPingIntervalMs, &EngineConnection::OnPingTimer);
}

void EngineConnection::StopPinging() {
    if (m_pingTimer)
        KillTimer(nullptr, m_pingTimer);
    m_pingTimer = 0;
    m_awaitingPong = false;
}

void CALLBACK EngineConnection::OnPingTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    const auto self = g_running.lock();
    if (self && self->m_pingTimer == timer)
        self->Ping();
    else
        KillTimer(nullptr, timer);
}

void EngineConnection::Ping() {
    if (!IsOpen())
        return;
    const ULONGLONG now = GetTickCount64();
    if (!m_awaitingPong) {
        m_awaitingPong = m_channel->Send("ping");
        m_pingSentAt = now;
        return;
    }
    if (now - m_pingSentAt < kAnswerLimitMs)
        return;
    // Stopped or stuck: its views are drawn by a new one, as after a death.
    // The old one ends by itself once it runs again and sees the close.
    LogEngine("the engine stopped answering; starting another");
    m_channel->Close();
    OnLost();
}

void EngineConnection::Restart() {
    std::string error;
    if (!Start(error)) {
        LogEngine(error);
        ++m_quickDeaths;
        ScheduleRestart();
        return;
    }
    LogEngine("a new engine is being admitted");
}

void PurgePageEngineCaches() {
    if (const auto engine = EngineConnection::Running()) {
        if (!engine->PurgeCaches(kPurgeTimeoutMs))
            LogEngine("the engine did not say it emptied its caches");
    }
}
