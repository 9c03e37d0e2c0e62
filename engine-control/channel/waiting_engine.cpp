#include "waiting_engine.h"

#include "engine-control/engine_log.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr wchar_t kFolderVariable[] = L"TK_ENGINE_WAITING";
// Room enough for a path or a token; longer is no value the script gives.
constexpr DWORD kMaxValue = 4096;
// The program's folder in the user's data folder, as the engine names its
// profile's folder there.
constexpr char kDataFolderName[] = "TavemoKelvarn";

// The variable's value, taken out of the environment and wiped there.
std::wstring TakeVariable(const wchar_t* name) {
    std::vector<wchar_t> value(kMaxValue);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), kMaxValue);
    std::wstring taken = length > 0 && length < kMaxValue ? value.data() : L"";
    SecureZeroMemory(value.data(), value.size() * sizeof(wchar_t));
    SetEnvironmentVariableW(name, nullptr);
    return taken;
}

// This process's name for a path of the system Wine runs on, or empty
// when it has none.
std::wstring NameOfSystemPath(const std::string& path) {
    using DosName = WCHAR* (*)(LPCSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Wine's own call, looked up: there is no such thing on the platform.
    const FARPROC found = kernel ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
    const auto dosName = reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(found));
    WCHAR* name = dosName ? dosName(path.c_str()) : nullptr;
    if (!name)
        return {};
    std::wstring result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// The system's name for this process's path `path`, or empty when it has
// none.
std::string SystemNameOf(const std::wstring& path) {
    using UnixName = char* (*)(LPCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(found));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    if (!name)
        return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// The whole of a small file, or empty. It may be the token: the buffer it
// was read into is wiped.
std::string ReadSmallFile(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    char text[512];
    DWORD read = 0;
    const BOOL ok = ReadFile(file, text, sizeof text, &read, nullptr);
    CloseHandle(file);
    std::string result = ok ? std::string(text, read) : std::string();
    SecureZeroMemory(text, sizeof text);
    return result;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// A variable of the environment, as it is (not taken).
std::wstring WideVariable(const wchar_t* name) {
    std::vector<wchar_t> value(kMaxValue);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), kMaxValue);
    return length > 0 && length < kMaxValue ? std::wstring(value.data()) : std::wstring();
}

std::string Variable(const wchar_t* name) {
    return Narrow(WideVariable(name));
}

// The user's home on the system. Wine keeps HOME out of this process's
// environment and names the home instead as a path of its own
// ("\??\Z:\home\player").
std::string SystemHome() {
    const std::string home = Variable(L"HOME");
    if (!home.empty())
        return home;
    const std::wstring named = WideVariable(L"WINEHOMEDIR");
    const std::wstring prefix = L"\\??\\";
    return named.rfind(prefix, 0) == 0 ? SystemNameOf(named.substr(prefix.size())) : std::string();
}

// `path` without the slashes it ends with; empty when it is not absolute.
std::string AbsoluteFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path.empty() || path[0] != '/' ? std::string() : path;
}

// The program's folder in the user's data folder, as the engine's profile
// and the start script find it; empty when there is none.
std::string DataPlace() {
    std::string data = Variable(L"XDG_DATA_HOME");
    if (data.empty() && !SystemHome().empty())
        data = SystemHome() + "/.local/share";
    data = AbsoluteFolder(data);
    return data.empty() ? data : data + "/" + kDataFolderName;
}

// Whether the system path `folder` is one of the user's private folders the
// start script waits in: right in the runtime folder, or in the program's
// folder in the user's data folder. This process cannot read who owns a
// folder or who may write in it, and the folder's name is on the engine's
// command line for anyone to read: a folder anywhere else may have been
// made, or made again once the engine was gone, by someone else.
bool IsInPrivatePlace(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string name = folder.substr(slash + 1);
    const std::string place = folder.substr(0, slash);
    if (name.empty() || name == "." || name == "..")
        return false;
    const std::string runtime = AbsoluteFolder(Variable(L"XDG_RUNTIME_DIR"));
    const std::string data = DataPlace();
    return (!runtime.empty() && place == runtime) || (!data.empty() && place == data);
}

// Whether the process the script noted in the folder still runs. A folder
// with no such note has no engine.
bool EngineRuns(const std::wstring& folder) {
    const std::string pid = ReadSmallFile(folder + L"\\pid");
    const long number = std::strtol(pid.c_str(), nullptr, 10);
    if (number <= 0)
        return false;
    const std::wstring status = NameOfSystemPath("/proc/" + std::to_string(number) + "/stat");
    if (status.empty())
        return false;
    // "PID (NAME) STATE ...": a process that ended and was not yet reaped
    // is still listed, as a zombie.
    const std::string line = ReadSmallFile(status);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

// The token the script left in the folder for the program, read and
// removed, so that no one finds it there later.
std::string TakeToken(const std::wstring& folder) {
    const std::wstring path = folder + L"\\program-token";
    std::string text = ReadSmallFile(path);
    DeleteFileW(path.c_str());
    std::size_t end = text.find_first_of("\r\n");
    std::string token = text.substr(0, end);
    SecureZeroMemory(text.data(), text.size());
    return token;
}

} // namespace

std::optional<WaitingEngine> TakeWaitingEngine() {
    const std::wstring folder = TakeVariable(kFolderVariable);
    if (folder.empty())
        return std::nullopt;
    if (!IsInPrivatePlace(Narrow(folder))) {
        LogEngine("the waiting engine's folder is not in the user's private folders; not used");
        return std::nullopt;
    }
    WaitingEngine engine;
    engine.folder = NameOfSystemPath(Narrow(folder));
    const DWORD attributes =
        engine.folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(engine.folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // No engine, no token taken: the folder is left as it is.
    if (!EngineRuns(engine.folder))
        return std::nullopt;
    engine.token = TakeToken(engine.folder);
    if (engine.token.empty())
        return std::nullopt;
    return engine;
}

bool TellWaitingEngine(const WaitingEngine& engine, unsigned short port, std::string& error) {
    // Written aside and put in place whole: the engine never reads half.
    const std::wstring aside = engine.folder + L"\\port.new";
    const std::wstring path = engine.folder + L"\\port";
    const HANDLE file = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "the waiting engine's folder cannot be written (" + std::to_string(GetLastError()) +
                ")";
        return false;
    }
    const std::string text = std::to_string(port) + "\n";
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != text.size() ||
        !MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = "the waiting engine could not be told the port (" + std::to_string(GetLastError()) +
                ")";
        DeleteFileW(aside.c_str());
        return false;
    }
    return true;
}

void StopWaiting(const WaitingEngine& engine) {
    DeleteFileW((engine.folder + L"\\port").c_str());
    DeleteFileW((engine.folder + L"\\port.new").c_str());
}
