// For rand_s, the system's random numbers; before anything includes the
// C library's header.
#define _CRT_RAND_S
#include "process_table.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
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

// Removes the folder at `path` (a drive path) and everything in it.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// The process's scratch folder: a random name, taken by making the folder,
// which fails when another process holds it already.
class ScratchFolder {
public:
    ScratchFolder() {
        for (int tries = 0; tries < 100 && m_path.empty(); ++tries) {
            unsigned int high = 0, low = 0;
            if (rand_s(&high) != 0 || rand_s(&low) != 0)
                break;
            char name[40];
            std::snprintf(name, sizeof name, "/tmp/tk-scratch-%08x%08x", high, low);
            if (CreateDirectoryW(DrivePath(name).c_str(), nullptr))
                m_path = name;
            else if (GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        if (m_path.empty()) {
            // Nothing of a test could be kept apart from the others' runs.
            std::fputs("no scratch folder could be made under /tmp\n", stderr);
            std::abort();
        }
    }
    ~ScratchFolder() {
        if (!m_path.empty())
            RemoveTree(DrivePath(m_path));
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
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
    // For "42 (a) b) S 7" the text left is " S 7", so the state is S and the parent 7.
    std::istringstream fields(text.substr(close + 1));
    fields >> info.state >> info.parent;
    return true;
}

} // namespace

bool IsProcessAlive(unsigned long pid) {
    ProcessInfo info;
    // A zombie has exited but keeps its /proc entry until its parent collects it, so an entry
    // alone does not mean alive.
    return ReadProcess(pid, info) && info.state != 'Z' && info.state != 'X';
}

std::set<unsigned long> ProcessTree(unsigned long root) {
    std::set<unsigned long> tree = {root};
    // Passes repeat until one adds nothing, because a child may be listed before its parent. With
    // root 10, if 12 (child of 11) is listed before 11 (child of 10), the first pass adds 11, the
    // second 12, and the third ends the loop. The root is in the result even if no such process
    // exists.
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
            // The end check drops entries that are not plain numbers, such as "self". A process
            // that exits during the scan fails ReadProcess and is skipped.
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
        // The colon keeps out longer names such as "Pss_Anon:". Parsing starts after these 4
        // characters, skips the blanks and stops before the unit. A process without the file gives
        // 0.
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
    // CreateProcessW may write into the command line, so it gets this function's own copy, taken
    // by value.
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
    // The condition is tested before the deadline, so it is checked at least once even with a
    // timeout of 0.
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
    // For other signals, true says only that kill was started, since the target may handle or
    // ignore them. KILL cannot be ignored, so its effect is waited for, up to 5 seconds.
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
    // "Z:\tmp\a" becomes "/tmp/a". A path on another drive keeps its letter and only has its
    // slashes turned.
    if (text.size() >= 2 && (text[0] == L'Z' || text[0] == L'z') && text[1] == L':')
        text.erase(0, 2);
    std::string out;
    for (const wchar_t c : text)
        out += c == L'\\' ? '/' : static_cast<char>(c);
    return out;
}

std::wstring DrivePath(const std::string& machinePath) {
    std::wstring out = L"Z:";
    // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (const char c : machinePath)
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

std::string ScratchPath(const std::string& stem) {
    static const ScratchFolder folder;
    static std::atomic<unsigned> count{0};
    return folder.Path() + "/" + stem + "-" + std::to_string(++count);
}

bool RunShell(const std::string& command, std::string& output, unsigned long timeoutMs) {
    const std::string stem = ScratchPath("shell");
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
        // Adds up every private line: 12 kB in Private_Clean and 30 kB in Private_Dirty give 42.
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
        // The search for the part starts at the path, so the address and permission fields cannot
        // match. A file mapped in several pieces is returned once.
        if (path != std::string::npos && line.find(part, path) != std::string::npos)
            files.insert(line.substr(path));
    }
    return files;
}

std::set<unsigned long> EnginesOfThisPrefix() {
    std::string out;
    // Entries in environ end in null bytes, which -z makes grep treat as line ends. The shell
    // fills in $WINEPREFIX from its own environment. If the run fails or times out, the output is
    // empty and so is the set.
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
