// The socket calls of the engine's channel: waiting on its connection,
// reading what arrived into a line reader, and writing a whole line out.
#pragma once

#include "engine-protocol/engine_protocol.h"

#include <winsock2.h>

#include <windows.h>

#include <string>

// "`what` failed (the socket layer's last error)".
std::string SocketError(const char* what);
// Whether `socket` becomes readable (or writable) before `deadline`, a tick
// of GetTickCount64.
bool WaitOnSocket(SOCKET socket, bool write, ULONGLONG deadline);
// Closes `socket` if it is open and marks it closed.
void CloseSocket(SOCKET& socket);
// Reads what the non-blocking `socket` holds into `reader` without waiting.
// True when the other end closed (or the connection broke).
bool ReadAvailable(SOCKET socket, engine::LineReader& reader);
// Sends the whole of `line` on the non-blocking `socket`, waiting for room
// until `deadline`. False when the connection broke or stayed full; the
// socket layer's last error says why.
bool SendAll(SOCKET socket, const std::string& line, ULONGLONG deadline);
