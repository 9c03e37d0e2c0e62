#include "process_table.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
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

} // namespace wintest
