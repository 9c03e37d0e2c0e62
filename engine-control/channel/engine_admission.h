// Admitting the engine on the channel's port. Any local process can connect
// to the port, and may well be first: every connection is served alongside
// the others, however many, and refused (said on the debugger output) as
// soon as it shows it is not the engine, or when it has not proven the
// launch token soon enough, while the port goes on accepting, so that no
// neighbour can keep the engine out. The first connection to prove the
// token (engine-protocol/channel_proof.h) is the engine: it opens with its
// hello and challenge, is answered with the control's challenge and proof,
// and proves the token in turn. Nothing a neighbour hears is of use to it.
#pragma once

#include "engine-protocol/engine_protocol.h"

#include <winsock2.h>

#include <windows.h>

#include <atomic>
#include <string>

// How long one connection may take to prove the token before it is
// refused.
inline constexpr DWORD kEngineHelloTimeoutMs = 3000;

// The outcome of an admission.
struct AdmittedEngine {
    SOCKET socket = INVALID_SOCKET; // the engine's connection, or none
    engine::LineReader reader;      // what came after the proof
    unsigned long processId = 0;    // as the hello gave it
    std::string error;              // why none was admitted
    // None was admitted, and a connection that spoke but was not the
    // engine was refused: the time went to a neighbour, which says nothing
    // of the engine itself.
    bool lostToNeighbour = false;
};

// Serves `listener` until a connection proves `token`, `deadline` (a tick of
// GetTickCount64) passes or `stop` is set, on whichever thread. Touches
// nothing but the listener, which stays open, and the connections it
// accepts; `timeoutMs` is the wait that `deadline` ends, for the reason.
AdmittedEngine AdmitEngine(SOCKET listener, const std::string& token, ULONGLONG deadline,
                           DWORD timeoutMs, const std::atomic<bool>& stop);
