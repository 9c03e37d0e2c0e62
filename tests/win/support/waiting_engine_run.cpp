#include "waiting_engine_run.h"

#include "process_table.h"

#include <windows.h>

#include <cstdlib>
#include <random>

namespace wintest {

namespace {

// The machine's path of the engine program beside the test.
std::string EngineProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    program.erase(program.find_last_of(L"\\/") + 1);
    return MachinePath(program + L"webkit-host");
}

std::string NewToken() {
    std::random_device random;
    const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 64; ++i)
        token += digits[random() % 16];
    return token;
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
                                   const std::vector<std::string>& options)
    : m_token(NewToken()) {
    std::string out;
    if (!RunShell("mktemp -d /tmp/tk-waiting.XXXXXXXX", out) || out.size() < 2)
        return;
    m_folder = out.substr(0, out.find('\n'));
    std::string words;
    for (const std::string& option : options)
        words += " " + Quoted(option);
    // As the start script does it: in a shell of its own that ends at once.
    const std::string start = "chmod " + std::string(folderMode) + " " + m_folder +
                              "; (TK_ENGINE_TOKEN=" + m_token + " " + EngineProgram() +
                              " --waiting " + m_folder + " " + std::to_string(waitSeconds) + words +
                              " </dev/null >/dev/null 2>&1 & echo $! >" + m_folder + "/pid); cat " +
                              m_folder + "/pid";
    if (RunShell(start, out))
        m_pid = std::strtoul(out.c_str(), nullptr, 10);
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
    SetVariable("TK_ENGINE_TOKEN", token.empty() ? m_token : token);
    SetVariable("TK_ENGINE_WAITING", m_folder);
}

void WaitingEngineRun::ClearHand() {
    SetVariable("TK_ENGINE_TOKEN", {});
    SetVariable("TK_ENGINE_WAITING", {});
}

} // namespace wintest
