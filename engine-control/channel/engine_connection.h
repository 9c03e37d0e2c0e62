// The program's one page engine: every browser control of the process
// draws through the same engine process, which holds one cookie store and
// one cache for all of them, as the platform's controls share theirs. The
// first control starts it (or the program, early, to have it ready) and the
// last one to go ends it. It is admitted in the background: the controls
// made meanwhile wait for it and hear when it is in, as they do when it dies
// and a new one is started to put their pages back.
//
// Which engine draws, as this end sees it: the one the start script started
// ahead of the program and left waiting (Adopt), or one started here
// (Start). Either may hand the program over to the engine that already owns
// the user's profile, for another copy of the program; that owner then
// proves the token on the channel instead, and nothing here tells the
// difference. A waiting engine is adopted only from a folder right in the
// user's private folders (the runtime folder, or the program's folder in
// the user's data folder: this end cannot read who owns a folder through
// Wine, so where it is tells), with the script's note of a running engine
// in it (no note is no engine), and only by its proof on the channel;
// anything else starts an engine here, and no port is told there. The
// states, in order:
//   admitting  a channel listens and waits for the engine's proof: an
//              adopted engine kAdoptTimeoutMs (then one is started at
//              once), a started one kAdmitTimeoutMs, which leaves it time
//              to replace an owner of the profile that answers nobody;
//   open       the engine is in; it is pinged every kPingIntervalMs;
//   lost       it died, closed the channel, cut this program off (it read
//              too slowly), or did not answer for kAnswerLimitMs; the views
//              hear OnEngineLost, and a new engine is admitted after a
//              delay that grows with each quick death, until a few have
//              died in a row, after which none is started;
//   ended      the last view let go: the engine is told to quit and the
//              channel closes. Nothing else here ends an engine: one that
//              draws for other copies too lives on for them. Only another
//              engine ends an owner of the profile, on the rule in
//              webkit-host/programs.h: never one that answers within the
//              time this end allows it (kAnswerLimitMs).
#pragma once

#include "engine_channel.h"
#include "waiting_engine.h"
#include "engine-protocol/engine_timing.h"

#include <windows.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class EngineConnection final : private EngineChannel::Client {
public:
    // A control drawn by the engine.
    class View {
    public:
        // One of the engine's lines for this view, its view id taken off.
        virtual void OnEngineMessage(const engine::Message& message) = 0;
        // The engine is gone; nothing the view sends arrives until it is back.
        virtual void OnEngineLost() = 0;
        // An engine runs that knows nothing of the view yet: the first one
        // admitted, or a new one after a loss.
        virtual void OnEngineBack() = 0;

    protected:
        ~View() = default;
    };

    // How long a starting engine may take to prove the launch token; after
    // that it counts as an engine that died at once. It covers an engine
    // that replaces a stuck owner of the profile (webkit-host/programs.h).
    static constexpr DWORD kAdmitTimeoutMs = engine::kAdmitTimeoutMs;
    // An engine that waits for the program answers its port at once; one
    // that does not within this long is not waited for.
    static constexpr DWORD kAdoptTimeoutMs = engine::kAdoptTimeoutMs;
    // A running engine is asked this often whether it still answers, and
    // one that has not answered for this long counts as one that died.
    static constexpr UINT kPingIntervalMs = 2000;
    static constexpr ULONGLONG kAnswerLimitMs = engine::kAnswerLimitMs;

    // The engine that runs or is being admitted, or a new one started from
    // `program`; null, with the reason, when its program cannot be started.
    static std::shared_ptr<EngineConnection> Join(const std::wstring& program, std::string& error);
    // The engine that runs, or null.
    static std::shared_ptr<EngineConnection> Running();

    ~EngineConnection();
    EngineConnection(const EngineConnection&) = delete;
    EngineConnection& operator=(const EngineConnection&) = delete;

    // A new view's id; the view is told about the engine until RemoveView.
    long long AddView(View* view);
    // Ends the view in the engine; it hears nothing more.
    void RemoveView(long long id);
    // Sends a line for the view. False while there is no engine.
    bool SendToView(long long id, std::string_view verb,
                    std::initializer_list<std::string_view> args = {});
    // Whether the engine is in and its channel open: false while it is
    // being admitted, restarted, or given up.
    bool IsOpen() const { return m_channel && m_channel->IsOpen(); }
    // The engine's own process id, 0 while there is none.
    unsigned long ProcessId() const;
    // Asks the engine to empty its memory and disk caches (cookies stay)
    // and waits up to `timeoutMs` until it has. False when it did not say
    // so in time.
    bool PurgeCaches(DWORD timeoutMs);

private:
    explicit EngineConnection(const std::wstring& program);
    bool Start(std::string& error);
    bool Adopt(WaitingEngine& waiting, std::string& error);
    void OnEngineMessages(const std::vector<engine::Message>& messages, bool closed) override;
    void OnEngineAdmitted(bool admitted, const std::string& error) override;
    void TellViews(void (View::*event)());
    // The engine went away, or never came; `died`: it counts towards the
    // engines that keep dying (not when a neighbour held the port).
    void OnLost(bool died = true);
    void ScheduleRestart();
    void Restart();
    static void CALLBACK OnRestartTimer(HWND, UINT, UINT_PTR timer, DWORD);
    void KeepSessionCookies(std::string cookies);
    void StartPinging();
    void StopPinging();
    void Ping();
    static void CALLBACK OnPingTimer(HWND, UINT, UINT_PTR timer, DWORD);

    std::wstring m_program;
    std::unique_ptr<EngineChannel> m_channel;
    std::map<long long, View*> m_views;
    long long m_nextId = 1;
    ULONGLONG m_startedAt = 0;
    int m_quickDeaths = 0;        // engines in a row that died soon after their start
    bool m_adopting = false;      // the engine being admitted is one that waited
    std::wstring m_waitingFolder; // where it waits, while it is admitted
    UINT_PTR m_restartTimer = 0;
    UINT_PTR m_pingTimer = 0;
    bool m_awaitingPong = false;
    ULONGLONG m_pingSentAt = 0;
    // The engine's session cookies as it last reported them: a login that
    // ends with the session outlives an engine that died, never the
    // program. Held in memory only.
    std::string m_sessionCookies;
};

// Empties the page engine's memory and disk caches and keeps its cookies;
// returns once the engine has done it (or has not answered for a few
// seconds). Nothing happens when no engine runs.
void PurgePageEngineCaches();
