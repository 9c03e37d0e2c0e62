#include "page_server.h"

#include <algorithm>

namespace wintest {

SOCKET ListenOnLoopback(int& port) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    // A fixed port is still held by the last run's closed connections for a
    // while; that must not keep the next server from it.
    const BOOL reuse = port != 0;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // With port 0 the system chooses at bind, so the real number is read back for the caller.
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return s;
}

PageServer::PageServer(std::map<std::string, Page> pages, int port)
    : m_pages(std::move(pages)), m_port(port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // Passed by reference: m_port holds the real port before the thread starts and before Url can
    // be called.
    m_listen = ListenOnLoopback(m_port);
    if (m_listen != INVALID_SOCKET)
        m_thread = std::thread([this] { Serve(); });
}

PageServer::~PageServer() {
    // The flag comes first, since both the accept loop and a trickled answer watch it. The
    // accepting thread is joined before the answers because it alone appends to m_answers; after
    // that the list can be walked without a lock.
    m_stopping = true;
    if (m_listen != INVALID_SOCKET)
        closesocket(m_listen);
    if (m_thread.joinable())
        m_thread.join();
    for (std::thread& answer : m_answers)
        answer.join();
    WSACleanup();
}

std::string PageServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> PageServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int PageServer::CountRequests(const std::string& path) const {
    const auto requests = Requests();
    return static_cast<int>(std::count(requests.begin(), requests.end(), path));
}

void PageServer::Serve() {
    while (!m_stopping) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listen, &set);
        // Wakes after at most 100 ms without a connection, so the loop sees the stop flag.
        timeval timeout = {0, 100 * 1000};
        if (select(0, &set, nullptr, nullptr, &timeout) != 1)
            continue;
        const SOCKET client = accept(m_listen, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        // Each answer on its own, so that a late page holds up no other.
        m_answers.emplace_back([this, client] { Answer(client); });
    }
}

void PageServer::Answer(SOCKET client) {
    // A connection the engine opens ahead of time and never uses would hold
    // this thread, and the server's end that joins it, for good.
    const DWORD kRequestTimeoutMs = 5000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kRequestTimeoutMs),
               sizeof kRequestTimeoutMs);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
    }
    if (request.empty()) {
        // Opened and never used: nothing was asked, nothing is answered.
        closesocket(client);
        return;
    }
    const size_t start = request.find(' ') + 1;
    const size_t end = request.find(' ', start);
    const std::string path =
        start == 0 || end == std::string::npos ? "" : request.substr(start, end - start);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(path);
    }
    const auto page = m_pages.find(path.substr(0, path.find('?')));
    std::string response;
    if (page == m_pages.end()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        if (page->second.delayMs > 0)
            Sleep(static_cast<DWORD>(page->second.delayMs));
        response = "HTTP/1.1 " + page->second.status + "\r\nContent-Type: " + page->second.type +
                   "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(page->second.html.size()) + "\r\n\r\n" + page->second.html;
    }
    const int trickleMs = page == m_pages.end() ? 0 : page->second.trickleMs;
    const size_t piece = trickleMs > 0 ? 16 : response.size();
    for (size_t sent = 0; sent < response.size() && !m_stopping; sent += piece) {
        if (sent > 0)
            Sleep(static_cast<DWORD>(trickleMs));
        const size_t size = std::min(piece, response.size() - sent);
        if (send(client, response.data() + sent, static_cast<int>(size), 0) <= 0)
            break;
    }
    shutdown(client, SD_SEND);
    closesocket(client);
}

} // namespace wintest
