#include "small_disk.h"

#include "process_table.h"

#include <cstdlib>

namespace wintest {

namespace {

constexpr char kFiller[] = "/.filler";
// Filling a few megabytes is quick; a loaded machine may take its time.
constexpr unsigned long kFillMs = 30000;

} // namespace

SmallDisk::SmallDisk(const std::string& path, int megabytes) : m_path(path) {
    std::string out;
    // The mount keeps the folder private to its user, as the profile's
    // folders must be.
    const std::string mount = "mount -t tmpfs -o size=" + std::to_string(megabytes) +
                              "m,mode=0700 tmpfs " + path + " 2>&1 && echo mounted";
    m_mounted = RunShell(mount, out) && out.find("mounted") != std::string::npos;
    if (!m_mounted)
        m_problem = out;
}

SmallDisk::~SmallDisk() {
    if (!m_mounted)
        return;
    std::string out;
    // A process that still holds a file of it must not keep the mount: it
    // goes once that process lets go.
    RunShell("rm -f " + m_path + kFiller + "; umount " + m_path + " || umount -l " + m_path, out);
}

bool SmallDisk::Fill() {
    std::string out;
    // cat stops at the first write the file system refuses: the disk is full.
    RunShell("cat /dev/zero > " + m_path + kFiller + " 2>/dev/null; true", out, kFillMs);
    return FreeBytes() == 0;
}

bool SmallDisk::Free() {
    std::string out;
    RunShell("rm -f " + m_path + kFiller, out);
    return FreeBytes() > 0;
}

long long SmallDisk::FreeBytes() const {
    std::string out;
    if (!RunShell("df -B1 --output=avail " + m_path + " | tail -n 1", out) || out.empty())
        return -1;
    return std::atoll(out.c_str());
}

} // namespace wintest
