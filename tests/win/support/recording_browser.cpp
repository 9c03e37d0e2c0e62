#include "recording_browser.h"

#include "process_table.h"
#include "win_test_support.h"

#include <windows.h>

#include <fstream>

namespace wintest {

namespace {

// In the prefix, not beside the test executable: suites run side by side
// from one build, each in a prefix of its own.
std::wstring OpenedUrlsPath() {
    const std::string prefix = EnvironmentValue("WINEPREFIX");
    if (prefix.empty())
        return ExecutableDirectory() + L"\\opened-urls.txt";
    return DrivePath(prefix + "/opened-urls.txt");
}

// The Unix path of a file beside the test executable (the Z: drive is /).
std::string UnixPathBeside(const std::wstring& name) {
    const std::wstring path = ExecutableDirectory() + L"\\" + name;
    std::string unix;
    // Starts after the drive's colon: Z:\a\b becomes /a/b. Characters are cut to one byte, so the
    // path has to be ASCII.
    for (size_t i = path.find(L':') + 1; i < path.size(); ++i)
        unix += path[i] == L'\\' ? '/' : static_cast<char>(path[i]);
    return unix;
}

} // namespace

bool UseRecordingBrowser() {
    ForgetOpenedUrls();
    const std::string script = UnixPathBeside(L"record-browser.sh");
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value counts its terminating null, hence the one added.
    const LONG written =
        RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(script.c_str()),
                       static_cast<DWORD>(script.size() + 1));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

void ForgetOpenedUrls() {
    DeleteFileW(OpenedUrlsPath().c_str());
}

std::vector<std::string> OpenedUrls() {
    std::vector<std::string> urls;
    std::ifstream file(OpenedUrlsPath().c_str());
    for (std::string line; std::getline(file, line);)
        urls.push_back(line);
    return urls;
}

} // namespace wintest
