// A small HTTP server on loopback for the tests of real page engines: serves
// fixed pages by path, optionally late, and records every request path.
#pragma once

#include <winsock2.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

// A socket listening on loopback at `port`, or at a port of the system's
// choice given back in `port` when it is 0; INVALID_SOCKET when the port is
// taken. The caller has started the socket layer.
SOCKET ListenOnLoopback(int& port);

class PageServer {
public:
    struct Page {
        std::string html;
        int delayMs = 0; // how long the answer waits
        // When not 0, the answer, headers and all, is sent a few bytes at a
        // time, this long apart.
        int trickleMs = 0;
        std::string type = "text/html; charset=utf-8";
        // The answer's status line after the protocol.
        std::string status = "200 OK";
    };

    // Serves on `port`, or on a free port when it is 0.
    explicit PageServer(std::map<std::string, Page> pages, int port = 0);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Whether the server got its port.
    bool IsListening() const { return m_listen != INVALID_SOCKET; }
    // "http://127.0.0.1:port" + path
    std::string Url(const std::string& path) const;
    // Paths requested so far, query strings included, in order.
    std::vector<std::string> Requests() const;
    int CountRequests(const std::string& path) const;

private:
    void Serve();
    void Answer(SOCKET client);

    std::map<std::string, Page> m_pages;
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
    std::vector<std::thread> m_answers; // joined last
};

} // namespace wintest
