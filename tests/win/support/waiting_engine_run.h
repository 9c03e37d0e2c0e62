// A page engine started ahead of the program by the script the program's
// start script starts it with: a folder of the user's own, the launch token
// in it for each end, the engine waiting in it, the script's note of the
// engine's process, and the watcher that removes the folder after the
// engine. The engine is ended and the folder removed with the run.
#pragma once

#include <string>
#include <vector>

namespace wintest {

class WaitingEngineRun {
public:
    // Starts the engine, which waits `waitSeconds` for a program, in a
    // folder of mode `folderMode`, with the engine's `options` after them
    // (each word given whole); see Pid.
    explicit WaitingEngineRun(int waitSeconds = 20, const char* folderMode = "700",
                              const std::vector<std::string>& options = {});
    ~WaitingEngineRun();
    WaitingEngineRun(const WaitingEngineRun&) = delete;
    WaitingEngineRun& operator=(const WaitingEngineRun&) = delete;

    // The engine's process, 0 when it could not be started.
    unsigned long Pid() const { return m_pid; }
    const std::string& Token() const { return m_token; }
    // The machine's path of the folder it waits in.
    const std::string& Folder() const { return m_folder; }
    bool FolderExists() const;

    // Puts the engine's folder in this process's environment and `token`
    // (its own unless told) in the folder, as the script does for the
    // program: the next control or program started from here takes them.
    void Hand(const std::string& token = {}) const;
    // Takes them out again.
    static void ClearHand();

private:
    std::string m_token;
    std::string m_folder;
    unsigned long m_pid = 0;
};

} // namespace wintest
