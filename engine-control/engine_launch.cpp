#include "engine_launch.h"

#include <cwchar>

namespace {

// This process's environment with `name`=`value` in place of any earlier
// value, as a block for a new process.
std::wstring EnvironmentWith(const wchar_t* name, const std::wstring& value) {
    std::wstring block;
    const std::wstring prefix = std::wstring(name) + L"=";
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            if (_wcsnicmp(entry, prefix.c_str(), prefix.size()) != 0) {
                block += entry;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(strings);
    }
    block += prefix + value;
    block += L'\0';
    block += L'\0';
    return block;
}

} // namespace

EngineLaunch::EngineLaunch(const std::wstring& program, unsigned short port,
                           const wchar_t* variable, const std::string& token)
    : m_program(program), m_commandLine(L"\"" + program + L"\" " + std::to_wstring(port)),
      m_environment(EnvironmentWith(variable, std::wstring(token.begin(), token.end()))) {}

EngineLaunch::~EngineLaunch() {
    SecureZeroMemory(m_environment.data(), m_environment.size() * sizeof(wchar_t));
}

bool EngineLaunch::Start(EngineLaunch launch, std::string& error) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(launch.m_program.c_str(), launch.m_commandLine.data(),
                                        nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                        launch.m_environment.data(), nullptr, &startup, &process);
    if (!started) {
        error = "the engine program could not be started (" + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Wine starts a native program outside its own process model: no
    // process handle comes back, and the thread field holds no handle of
    // ours (closing it would close whatever handle its bits name).
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}
