// The machine's own process table, read under Wine through the Z: drive:
// for tests and benchmarks of the native programs the system starts.
#pragma once

#include <set>

namespace wintest {

// Whether the process runs (it exists and has not ended).
bool IsProcessAlive(unsigned long pid);
// `root` and every process below it.
std::set<unsigned long> ProcessTree(unsigned long root);
// Proportional set size of the process, in KiB; 0 when unknown.
unsigned long ProportionalSetKiB(unsigned long pid);

} // namespace wintest
