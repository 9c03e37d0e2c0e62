// The demo operator site (tools/demo-site/server.py) run by the machine's
// Python for a test, on free loopback ports, with its request log.
#pragma once

#include <string>
#include <vector>

namespace wintest {

// What the site serves beside the operator's pages.
enum class SiteExtras {
    kNone,
    kHostilePages, // the hostile pages under /hostile/
    kTestbed,      // the proving grounds listed in the portal as a server
};

class DemoSite {
public:
    // On a free portal port, or on `portalPort` (the program's own portal
    // address, for runs of the whole program).
    explicit DemoSite(int portalPort = 0, SiteExtras extras = SiteExtras::kNone);
    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    bool IsReady() const { return m_pid != 0; }
    // "http://127.0.0.1:port" + path on the portal listener.
    std::string PortalUrl(const std::string& path) const;
    // The request log's lines so far: "<listener> <method> <path>[ player=<name>]".
    std::vector<std::string> Requests() const;
    int CountRequests(const std::string& line) const;

private:
    std::string m_stem; // machine path the ready file and log are named after
    int m_portalPort = 0;
    unsigned long m_pid = 0;
};

} // namespace wintest
