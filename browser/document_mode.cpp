/*
 * Reads the browser control's version strings from the registry, reduces them to a major version,
 * maps that to a mode number and stores it under the running executable's file name. When neither
 * string can be read the version counts as 0, which picks the newest mode.
 */
#include "document_mode.h"

#include <cstdlib>
#include <vector>

namespace {

// The control's major version from its version strings; 0 when unknown.
long MajorVersion(const std::string& serviceVersion, const std::string& version) {
    // Parsing stops at the first dot, so "11.0.9600" gives 11; an empty or non-numeric string
    // gives 0 and leaves the decision to the older string.
    if (const long major = std::strtol(serviceVersion.c_str(), nullptr, 10); major > 0)
        return major;
    char* rest = nullptr;
    const long first = std::strtol(version.c_str(), &rest, 10);
    // From version 10 on, the old string reads "9.10", "9.11".
    if (first == 9 && rest && *rest == '.') {
        // For "9.11.3" this reads 11, which is returned; for "9.0.8112" it reads 0 and the version
        // stays 9.
        const long second = std::strtol(rest + 1, nullptr, 10);
        if (second >= 10)
            return second;
    }
    return first;
}

std::string ReadControlVersion(const char* name) {
    char text[64] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", name,
                     RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return {};
    return text;
}

std::wstring ExecutableName() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles until
    // the whole path fits.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    const std::wstring full(path.data(), length);
    // Without a separator the search gives npos, and adding 1 wraps to 0, which keeps the whole
    // string.
    return full.substr(full.find_last_of(L"\\/") + 1);
}

} // namespace

DWORD NewestDocumentMode(const std::string& serviceVersion, const std::string& version) {
    const long major = MajorVersion(serviceVersion, version);
    if (major >= 11 || major <= 0)
        return 11001;
    if (major == 10)
        return 10001;
    if (major == 9)
        return 9999;
    if (major == 8)
        return 8888;
    return 7000;
}

bool UseNewestDocumentMode() {
    const DWORD mode =
        NewestDocumentMode(ReadControlVersion("svcVersion"), ReadControlVersion("Version"));
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDocumentModeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring name = ExecutableName();
    const bool written =
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                       sizeof mode) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}
