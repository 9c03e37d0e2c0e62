#include "waiting_engine_run.h"

#include "process_table.h"

#include <windows.h>

#include <cstdlib>

namespace wintest {

namespace {

// The machine's path of the folder the test runs from.
std::string TestFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    program.erase(program.find_last_of(L"\\/") + 1);
    return MachinePath(program);
}

// The engine program beside the test.
std::string EngineProgram() {
    return TestFolder() + "/webkit-host";
}

// The script the program's start script starts the engine with, in the
// source tree the test was built from.
std::string StartEngineScript() {
    return TestFolder() + "/../../scripts/dist/start-engine";
}

void SetVariable(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// `word` as one word of a shell's command line.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

WaitingEngineRun::WaitingEngineRun(int waitSeconds, const char* folderMode,
                                   const std::vector<std::string>& options) {
    std::string out;
    // What follows the folder on the engine's command line.
    std::string words = std::to_string(waitSeconds);
    for (const std::string& option : options)
        words += " " + Quoted(option);
    if (std::string(folderMode) == "700") {
        // As the start script starts it; the pid is noted just after.
        if (!RunShell(StartEngineScript() + " " + EngineProgram() + " " + words, out))
            return;
        m_folder = out.substr(0, out.find('\n'));
    } else {
        // A folder the script would never make, the engine started by hand.
        if (!RunShell("mktemp -d /tmp/tk-waiting.XXXXXXXX", out))
            return;
        m_folder = out.substr(0, out.find('\n'));
        RunShell("cd " + m_folder + " && chmod " + folderMode + " . && (" + EngineProgram() +
                     " --waiting " + m_folder + " " + words +
                     " </dev/null >/dev/null 2>&1 & echo $! >pid)",
                 out);
    }
    if (m_folder.size() < 2)
        return;
    if (RunShell("for i in $(seq 500); do [ -s " + m_folder +
                     "/pid ] && break; sleep 0.01; done; " + "cat " + m_folder + "/pid " +
                     m_folder + "/program-token 2>/dev/null",
                 out)) {
        m_pid = std::strtoul(out.c_str(), nullptr, 10);
        const std::size_t line = out.find('\n');
        if (line != std::string::npos)
            m_token = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
    }
}

WaitingEngineRun::~WaitingEngineRun() {
    if (m_pid && IsProcessAlive(m_pid))
        SignalProcess(m_pid, "KILL");
    std::string out;
    if (!m_folder.empty())
        RunShell("rm -rf " + m_folder, out);
}

bool WaitingEngineRun::FolderExists() const {
    const DWORD attributes = GetFileAttributesW(DrivePath(m_folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

void WaitingEngineRun::Hand(const std::string& token) const {
    // The program takes its token out of the folder: each hand puts it back.
    std::string out;
    RunShell("umask 077; printf '%s\\n' " + (token.empty() ? m_token : token) + " >" + m_folder +
                 "/program-token",
             out);
    SetVariable("TK_ENGINE_WAITING", m_folder);
}

void WaitingEngineRun::ClearHand() {
    SetVariable("TK_ENGINE_WAITING", {});
}

} // namespace wintest
