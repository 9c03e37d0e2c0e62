#include "engine_launch.h"

#include <cwchar>
#include <string_view>
#include <vector>

namespace {

// The entries of the environment block `strings` but those of the
// variable that `prefix` (its name and '=') names.
std::vector<std::wstring_view> OtherEntries(const wchar_t* strings, const std::wstring& prefix) {
    std::vector<std::wstring_view> entries;
    for (const wchar_t* entry = strings; entry && *entry; entry += std::wcslen(entry) + 1) {
        if (_wcsnicmp(entry, prefix.c_str(), prefix.size()) != 0)
            entries.emplace_back(entry);
    }
    return entries;
}

// This process's environment with `name`=`value` in place of any earlier
// value, as a block for a new process. The value is the launch token: the
// block is made at its final size and the value widened into it in place,
// so that no growing buffer or temporary leaves a copy of it in freed
// memory.
std::wstring EnvironmentWith(const wchar_t* name, const std::string& value) {
    const std::wstring prefix = std::wstring(name) + L"=";
    wchar_t* strings = GetEnvironmentStringsW();
    const std::vector<std::wstring_view> others = OtherEntries(strings, prefix);
    std::size_t size = prefix.size() + value.size() + 2;
    for (const std::wstring_view entry : others)
        size += entry.size() + 1;
    std::wstring block;
    block.reserve(size);
    for (const std::wstring_view entry : others) {
        block.append(entry);
        block += L'\0';
    }
    if (strings)
        FreeEnvironmentStringsW(strings);
    block += prefix;
    for (const char c : value)
        block += static_cast<wchar_t>(static_cast<unsigned char>(c));
    block += L'\0';
    block += L'\0';
    return block;
}

} // namespace

EngineLaunch::EngineLaunch(const std::wstring& program, unsigned short port,
                           const wchar_t* variable, const std::string& token)
    : m_program(program), m_commandLine(L"\"" + program + L"\" " + std::to_wstring(port)),
      m_environment(EnvironmentWith(variable, token)) {}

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
