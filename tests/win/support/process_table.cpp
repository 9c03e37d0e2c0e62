#include "process_table.h"

#include "engine-protocol/engine_protocol.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace wintest {

namespace {

struct ProcessInfo {
    char state = 0;
    unsigned long parent = 0;
};

std::string ProcPath(unsigned long pid, const char* file) {
    return "Z:\\proc\\" + std::to_string(pid) + "\\" + file;
}

bool ReadProcess(unsigned long pid, ProcessInfo& info) {
    std::ifstream stat(ProcPath(pid, "stat"));
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // The command name in parentheses may hold anything; the fields follow
    // its last closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    fields >> info.state >> info.parent;
    return true;
}

} // namespace

bool IsProcessAlive(unsigned long pid) {
    ProcessInfo info;
    return ReadProcess(pid, info) && info.state != 'Z' && info.state != 'X';
}

std::set<unsigned long> ProcessTree(unsigned long root) {
    std::set<unsigned long> tree = {root};
    for (bool grew = true; grew;) {
        grew = false;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA("Z:\\proc\\*", &found);
        if (find == INVALID_HANDLE_VALUE)
            break;
        do {
            char* end = nullptr;
            const unsigned long pid = std::strtoul(found.cFileName, &end, 10);
            ProcessInfo info;
            if (*end == '\0' && pid && !tree.count(pid) && ReadProcess(pid, info) &&
                tree.count(info.parent)) {
                tree.insert(pid);
                grew = true;
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    return tree;
}

unsigned long ProportionalSetKiB(unsigned long pid) {
    std::ifstream rollup(ProcPath(pid, "smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0)
            return std::strtoul(line.c_str() + 4, nullptr, 10);
    }
    return 0;
}

std::string ProcessName(unsigned long pid) {
    std::ifstream comm(ProcPath(pid, "comm"));
    std::string name;
    std::getline(comm, name);
    return name;
}

namespace {

// Starts a program of the machine (no handle comes back for one under
// Wine).
bool StartMachineProgram(const wchar_t* program, std::wstring commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}

bool WaitUntil(bool (*done)(const void*), const void* context, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done(context)) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

} // namespace

bool SignalProcess(unsigned long pid, const char* signal) {
    const std::string line = std::string("kill -") + signal + " " + std::to_string(pid);
    if (!StartMachineProgram(L"Z:\\bin\\kill", std::wstring(line.begin(), line.end())))
        return false;
    if (std::string(signal) != "KILL")
        return true;
    return WaitUntil(
        [](const void* p) { return !IsProcessAlive(*static_cast<const unsigned long*>(p)); }, &pid,
        5000);
}

std::string MachinePath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    std::wstring text(full, length);
    if (text.size() >= 2 && (text[0] == L'Z' || text[0] == L'z') && text[1] == L':')
        text.erase(0, 2);
    std::string out;
    for (const wchar_t c : text)
        out += c == L'\\' ? '/' : static_cast<char>(c);
    return out;
}

std::wstring DrivePath(const std::string& machinePath) {
    std::wstring out = L"Z:";
    for (const char c : machinePath)
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

bool RunShell(const std::string& command, std::string& output, unsigned long timeoutMs) {
    // Named at random: Windows process ids repeat from one Wine prefix to
    // the next, and other runs on the machine use the same folder.
    unsigned char random[8] = {};
    BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    const std::string stem = "/tmp/tk-shell-" + engine::HexText(random, sizeof random);
    const std::wstring done = DrivePath(stem + ".done");
    // The output is complete once the file appears under its final name.
    const std::string script =
        "(" + command + ") > " + stem + ".out; mv " + stem + ".out " + stem + ".done";
    std::string line = "sh -c \"" + script + "\"";
    output.clear();
    if (!StartMachineProgram(L"Z:\\bin\\sh", std::wstring(line.begin(), line.end())) ||
        !WaitUntil(
            [](const void* p) {
                return GetFileAttributesW(static_cast<const std::wstring*>(p)->c_str()) !=
                       INVALID_FILE_ATTRIBUTES;
            },
            &done, timeoutMs))
        return false;
    std::ifstream file(std::string(done.begin(), done.end()));
    output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    file.close();
    DeleteFileW(done.c_str());
    return true;
}

unsigned long PrivateKiB(unsigned long pid) {
    std::ifstream rollup("Z:\\proc\\" + std::to_string(pid) + "\\smaps_rollup");
    unsigned long kib = 0;
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Private_", 0) == 0)
            kib += std::strtoul(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return kib;
}

std::set<std::string> MappedFiles(unsigned long pid, const std::string& part) {
    std::ifstream maps(ProcPath(pid, "maps"));
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        // The path is the last field, from its first slash.
        const size_t path = line.find('/');
        if (path != std::string::npos && line.find(part, path) != std::string::npos)
            files.insert(line.substr(path));
    }
    return files;
}

std::set<unsigned long> EnginesOfThisPrefix() {
    std::string out;
    RunShell("for p in $(pgrep -x webkit-host); do "
             "grep -qz WINEPREFIX=$WINEPREFIX /proc/$p/environ 2>/dev/null && echo $p; "
             "done; true",
             out);
    std::set<unsigned long> engines;
    std::istringstream pids(out);
    for (unsigned long pid = 0; pids >> pid;)
        engines.insert(pid);
    return engines;
}

} // namespace wintest
