/*
 * Points the two XDG variables at subfolders of a fresh mktemp folder, and on destruction puts the
 * earlier values back before removing that folder. If the folder cannot be made, the root stays
 * empty and the variables keep their values.
 */
#include "private_profile.h"

#include <windows.h>

#include "process_table.h"
#include "win_test_support.h"

namespace wintest {
namespace {

void Restore(const char* name, const std::string& value) {
    // A null value removes the variable, so one saved as empty ends up unset.
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

} // namespace

PrivateProfile::PrivateProfile(const char* stem)
    : m_savedData(EnvironmentValue("XDG_DATA_HOME")),
      m_savedCache(EnvironmentValue("XDG_CACHE_HOME")) {
    std::string out;
    if (!RunShell(std::string("mktemp -d /tmp/") + stem + ".XXXXXXXX", out) ||
        out.find('\n') == std::string::npos)
        return;
    m_root = out.substr(0, out.find('\n'));
    SetEnvironmentVariableA("XDG_DATA_HOME", (m_root + "/data").c_str());
    SetEnvironmentVariableA("XDG_CACHE_HOME", (m_root + "/cache").c_str());
}

PrivateProfile::~PrivateProfile() {
    Restore("XDG_DATA_HOME", m_savedData);
    Restore("XDG_CACHE_HOME", m_savedCache);
    if (m_root.empty())
        return;
    std::string out;
    RunShell("rm -rf " + m_root, out);
}

} // namespace wintest
