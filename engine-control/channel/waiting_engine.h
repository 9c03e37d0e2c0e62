// An engine started ahead of the program, at the same time as Wine, by the
// program's start script: the script hands the program the folder where
// the engine waits for the channel's port (TK_ENGINE_WAITING), and in it,
// in a file of the program's own, the engine's launch token. The program
// takes it instead of starting one of its own; the two prove the token to
// each other on the port as with an engine the program started.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

struct WaitingEngine {
    std::string token;
    std::wstring folder; // as this process names it
};

// The engine waiting for this program, its folder taken out of the
// environment (no process the program starts inherits it, and a second
// call finds none) and its token out of the folder. Nothing when there is
// none, or when it is no longer there to take: its folder or token gone,
// or its process (named by the script in the folder) ended.
std::optional<WaitingEngine> TakeWaitingEngine();

// Tells the waiting engine the channel's port. False, with the reason,
// when it cannot be told.
bool TellWaitingEngine(const WaitingEngine& engine, unsigned short port, std::string& error);
// The program waits for the engine no more: the port it was told goes, so
// that no one who takes the port later is sent the engine.
void StopWaiting(const WaitingEngine& engine);
