// Starting the page engine's process: its program, its command line with
// the channel's port, and its environment with the launch token in it
// (which, unlike a command line, other local users cannot read).
#pragma once

#include <windows.h>

#include <string>

class EngineLaunch {
public:
    // `program` with `port` as its one argument, and this process's
    // environment as it is now with `variable`=`token` in it.
    EngineLaunch(const std::wstring& program, unsigned short port, const wchar_t* variable,
                 const std::string& token);
    EngineLaunch(EngineLaunch&&) = default;
    EngineLaunch& operator=(EngineLaunch&&) = delete;
    EngineLaunch(const EngineLaunch&) = delete;
    EngineLaunch& operator=(const EngineLaunch&) = delete;
    // The token goes with the launch: it is wiped, never left in freed
    // memory.
    ~EngineLaunch();

    // Starts the engine, on whichever thread; the launch is gone after it.
    static bool Start(EngineLaunch launch, std::string& error);

private:
    std::wstring m_program;
    std::wstring m_commandLine;
    std::wstring m_environment;
};
