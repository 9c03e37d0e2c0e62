#include "engine_socket.h"

std::string SocketError(const char* what) {
    return std::string(what) + " failed (" + std::to_string(WSAGetLastError()) + ")";
}

bool WaitOnSocket(SOCKET socket, bool write, ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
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

bool ReadAvailable(SOCKET socket, engine::LineReader& reader) {
    for (char buffer[16384];;) {
        const int n = recv(socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            reader.Append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        return n == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
    }
}

bool SendAll(SOCKET socket, const std::string& line, ULONGLONG deadline) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        const int n = send(socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK && WaitOnSocket(socket, true, deadline))
            continue;
        return false;
    }
    return true;
}
