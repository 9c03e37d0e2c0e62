// A small file system of a test's own (a size-limited tmpfs mounted on a
// folder the test made), which the test fills to the last byte and frees
// again: a player's disk running full under the program.
#pragma once

#include <string>

namespace wintest {

class SmallDisk {
public:
    // Mounts a file system of `megabytes` on the empty folder `path`
    // (machine path); mounting needs the machine's root, as the tests run.
    SmallDisk(const std::string& path, int megabytes);
    // Frees it and takes it off the folder, whose files go with it.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsMounted() const { return m_mounted; }
    // What the mount said when it failed.
    const std::string& Problem() const { return m_problem; }

    // Fills every free byte with a file of its own; whether nothing is left.
    bool Fill();
    // Removes that file; whether there is room again.
    bool Free();
    // Free bytes, as the file system counts them; -1 when unknown.
    long long FreeBytes() const;

private:
    std::string m_path;
    std::string m_problem;
    bool m_mounted = false;
};

} // namespace wintest
