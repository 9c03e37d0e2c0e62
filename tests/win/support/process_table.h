// The machine's own process table, read under Wine through the Z: drive:
// for tests and benchmarks of the native programs the system starts.
#pragma once

#include <set>
#include <string>

namespace wintest {

// Whether the process runs (it exists and has not ended).
bool IsProcessAlive(unsigned long pid);
// `root` and every process below it.
std::set<unsigned long> ProcessTree(unsigned long root);
// Proportional set size of the process, in KiB; 0 when unknown.
unsigned long ProportionalSetKiB(unsigned long pid);
// Pages of the process that no other process maps, in KiB; 0 when unknown.
unsigned long PrivateKiB(unsigned long pid);
// The files the process maps whose paths hold `part`, each once.
std::set<std::string> MappedFiles(unsigned long pid, const std::string& part);
// The page engines (webkit-host) started in this run's Wine prefix that
// still run, WebKit's own processes below them not included.
std::set<unsigned long> EnginesOfThisPrefix();
// The process's command name (at most 15 characters), empty when unknown.
std::string ProcessName(unsigned long pid);
// Sends the machine's `signal` (a name: KILL, TERM) to the process and, for
// KILL, waits up to five seconds until it is gone. False when it is not.
bool SignalProcess(unsigned long pid, const char* signal);
// Runs a command of the machine's shell and gives what it wrote on its
// standard output (empty, and false, when it did not finish within
// `timeoutMs`).
bool RunShell(const std::string& command, std::string& output, unsigned long timeoutMs = 10000);
// The machine's path of a path under the Z: drive ("Z:\tmp\a" is
// "/tmp/a"), and back.
std::string MachinePath(const std::wstring& path);
std::wstring DrivePath(const std::string& machinePath);
// A machine path no other process uses, for a scratch file or folder of
// this process's (it is not made): `stem` and a number, in a folder of the
// process's own under /tmp that goes, with what is left in it, when the
// process ends. Test runs side by side never meet in it.
std::string ScratchPath(const std::string& stem);

} // namespace wintest
