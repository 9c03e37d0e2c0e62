// A page-engine profile of a test's own: its data and cache homes point into
// a fresh folder while it lives, and the folder goes with it.
#pragma once

#include <string>

namespace wintest {

class PrivateProfile {
public:
    // The folder is /tmp/<stem>.XXXXXXXX, made by the machine: the Windows
    // process ids of other runs of the suite on this machine may repeat.
    explicit PrivateProfile(const char* stem);
    ~PrivateProfile();
    PrivateProfile(const PrivateProfile&) = delete;
    PrivateProfile& operator=(const PrivateProfile&) = delete;

    bool IsReady() const { return !m_root.empty(); }
    // The machine path of the folder; empty when it could not be made.
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    std::string m_savedData;
    std::string m_savedCache;
};

} // namespace wintest
