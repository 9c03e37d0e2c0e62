// An engine started ahead of the program, at the same time as Wine, by the
// program's start script: the script hands the program the engine's launch
// token and the folder where the engine waits for the channel's port
// (TK_ENGINE_TOKEN and TK_ENGINE_WAITING). The program takes it instead of
// starting one of its own; the engine proves the token on the port as one
// the program started would.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

struct WaitingEngine {
    std::string token;
    std::wstring folder; // as this process names it
};

// The engine waiting for this program, taken out of the environment (no
// process the program starts inherits it, and a second call finds none).
// Nothing when there is none, or when it is no longer there to take: its
// folder gone, or its process (named by the script in the folder) ended.
std::optional<WaitingEngine> TakeWaitingEngine();

// Tells the waiting engine the channel's port. False, with the reason,
// when it cannot be told.
bool TellWaitingEngine(const WaitingEngine& engine, unsigned short port, std::string& error);
