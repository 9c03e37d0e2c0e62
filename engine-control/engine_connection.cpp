#include "engine_connection.h"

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
    if (m_restartTimer)
        KillTimer(nullptr, m_restartTimer);
    if (m_channel) {
        m_channel->Send("quit");
        m_channel->Close();
    }
}

bool EngineConnection::Start(std::string& error) {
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

void EngineConnection::OnEngineAdmitted(bool admitted, const std::string& error) {
    // A view may let go of the last reference while it is told.
    const std::shared_ptr<EngineConnection> self = g_running.lock();
    if (!admitted) {
        LogEngine("the engine was not admitted: " + error);
        OnLost();
        return;
    }
    m_startedAt = GetTickCount64();
    TellViews(&View::OnEngineBack);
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

void EngineConnection::OnLost() {
    // The channel's last act was to call here; it may go now.
    m_channel.reset();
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
