// The desktop shortcut as the player finds it: a real .lnk in the desktop
// folder of the test prefix, read back through the shell's link object.
#include "launcher/desktop_shortcut.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User "
                                    "Shell Folders";
constexpr char kLinkName[] = "TavemoKelvarn.lnk";

std::string ExecutablePath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string DesktopFolder() {
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
    return path;
}

std::string DesktopLink() {
    return DesktopFolder() + "\\" + kLinkName;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> AllFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// The files of a folder, but for the desktop entries that Wine's menu
// builder puts beside every shortcut it sees on a desktop.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : AllFilesIn(folder))
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0)
            names.push_back(name);
    return names;
}

// Everything a link can carry, as the shell reads it back from the file.
struct LinkSettings {
    bool loaded = false;
    std::string target;
    std::string arguments;
    std::string workingDirectory;
    std::string description;
    std::string iconPath;
    int iconIndex = 0;
    WORD hotkey = 0;
    int showCommand = 0;
};

// Called with COM up on the calling thread.
LinkSettings ReadLink(const std::string& path) {
    LinkSettings s;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return s;
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    if (file != nullptr && SUCCEEDED(file->Load(wide, STGM_READ))) {
        s.loaded = true;
        char text[1024] = {};
        link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
        s.target = text;
        text[0] = 0;
        link->GetArguments(text, sizeof text);
        s.arguments = text;
        text[0] = 0;
        link->GetWorkingDirectory(text, sizeof text);
        s.workingDirectory = text;
        text[0] = 0;
        link->GetDescription(text, sizeof text);
        s.description = text;
        text[0] = 0;
        link->GetIconLocation(text, sizeof text, &s.iconIndex);
        s.iconPath = text;
        link->GetHotkey(&s.hotkey);
        link->GetShowCmd(&s.showCommand);
    }
    if (file != nullptr)
        file->Release();
    link->Release();
    return s;
}

// A shortcut at `path` with every setting the player could have changed.
void WriteUserLink(const std::string& path) {
    IShellLinkA* link = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IShellLinkA, reinterpret_cast<void**>(&link)));
    link->SetPath("C:\\windows\\notepad.exe");
    link->SetArguments("-windowed -server 3");
    link->SetWorkingDirectory("C:\\windows");
    link->SetDescription("my launcher");
    link->SetIconLocation("C:\\windows\\notepad.exe", 1);
    link->SetHotkey(MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT));
    link->SetShowCmd(SW_SHOWMINNOACTIVE);
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    ASSERT_HRESULT_SUCCEEDED(file->Save(wide, TRUE));
    file->Release();
    link->Release();
}

void ExpectFreshLinkTo(const std::string& path, const std::string& target) {
    const LinkSettings s = ReadLink(path);
    ASSERT_TRUE(s.loaded) << path;
    EXPECT_EQ(
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, s.target.c_str(), -1, target.c_str(), -1),
        CSTR_EQUAL)
        << s.target << " vs " << target;
    EXPECT_EQ(s.arguments, "");
    EXPECT_EQ(s.workingDirectory, "");
    EXPECT_EQ(s.description, "");
    EXPECT_EQ(s.iconPath, "");
    EXPECT_EQ(s.iconIndex, 0);
    EXPECT_EQ(s.hotkey, 0);
    EXPECT_EQ(s.showCommand, SW_SHOWNORMAL);
}

struct DialogSearch {
    DWORD processId;
    std::string found;
};

// The title of a dialog box of the process anywhere on the screen, other
// than the program's own windows (dialogs titled "TavemoKelvarn"); empty
// when there is none. A box found is closed, so that a call blocked in it
// comes back and the test can fail.
std::string DialogBoxShown(DWORD processId = GetCurrentProcessId()) {
    DialogSearch search = {processId, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<DialogSearch*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            char title[128] = {};
            GetWindowTextA(window, title, sizeof title);
            if (owner == s->processId && std::string(name) == "#32770" && IsWindowVisible(window) &&
                std::string(title) != "TavemoKelvarn") {
                s->found = std::string("\"") + title + "\"";
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs `work` on a fresh thread without COM while watching the screen for
// message boxes; the title of one that showed up, else empty.
std::string RunOnFreshThreadWatchingForDialogs(const std::function<void()>& work) {
    bool done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    std::string dialog;
    for (int i = 0; i < 2000 && !done; ++i) {
        dialog += DialogBoxShown();
        Sleep(5);
    }
    worker.join();
    // A box from the pin request may come up on another thread just after.
    for (int i = 0; i < 50; ++i) {
        dialog += DialogBoxShown();
        Sleep(10);
    }
    return dialog;
}

// Writes the shortcut as a launcher start does on a thread of its own.
void CreateShortcutOnFreshThread() {
    EXPECT_EQ(RunOnFreshThreadWatchingForDialogs(CreateDesktopShortcut), "")
        << "a message box showed up";
}

class DesktopShortcut : public testing::Test {
protected:
    void SetUp() override { DeleteFileA(DesktopLink().c_str()); }
    void TearDown() override { DeleteFileA(DesktopLink().c_str()); }
};

TEST_F(DesktopShortcut, PointsAtTheRunningExecutableWithNothingElseSet) {
    CreateShortcutOnFreshThread();

    ExpectFreshLinkTo(DesktopLink(), ExecutablePath());
}

TEST_F(DesktopShortcut, DeletedShortcutIsBackOnTheNextStart) {
    CreateShortcutOnFreshThread();
    ASSERT_TRUE(DeleteFileA(DesktopLink().c_str()));

    CreateShortcutOnFreshThread();

    ExpectFreshLinkTo(DesktopLink(), ExecutablePath());
}

// This process's name for a path of the system Wine runs on, and back.
std::string UnixName(const std::string& path) {
    using UnixNameCall = char* (*)(LPCWSTR);
    const auto call = reinterpret_cast<UnixNameCall>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!call)
        return {};
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* name = call(wide);
    const std::string result = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// TK_START_SCRIPT set for the length of a test, and a script file to name.
class StartScriptShortcut : public DesktopShortcut {
protected:
    void SetUp() override {
        DesktopShortcut::SetUp();
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        m_script = std::string(temp) + "tk-start-script";
        HANDLE file = CreateFileA(m_script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    void TearDown() override {
        SetEnvironmentVariableA("TK_START_SCRIPT", nullptr);
        DeleteFileA(m_script.c_str());
        DesktopShortcut::TearDown();
    }
    std::string m_script;
};

TEST_F(StartScriptShortcut, UnderWineTheScriptThatStartedTheProgramIsTheTarget) {
    const std::string unixPath = UnixName(m_script);
    ASSERT_EQ(unixPath.rfind('/', 0), 0u) << "not under Wine: " << unixPath;
    SetEnvironmentVariableA("TK_START_SCRIPT", unixPath.c_str());

    CreateShortcutOnFreshThread();

    const LinkSettings s = ReadLink(DesktopLink());
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(UnixName(s.target), unixPath) << s.target;
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, s.iconPath.c_str(), -1,
                             ExecutablePath().c_str(), -1),
              CSTR_EQUAL)
        << s.iconPath;
    EXPECT_EQ(s.iconIndex, 0);
    EXPECT_EQ(s.arguments, "");
}

// A value that names no script of this system leaves the executable the target.
class UnusableStartScript : public StartScriptShortcut,
                            public testing::WithParamInterface<const char*> {};

TEST_P(UnusableStartScript, LeavesTheExecutableTheTarget) {
    std::string value = GetParam();
    if (value == "<folder>")
        value = UnixName(m_script.substr(0, m_script.rfind('\\')));
    else if (value == "<missing>")
        value = UnixName(m_script) + "-gone";
    SetEnvironmentVariableA("TK_START_SCRIPT", value.c_str());

    CreateShortcutOnFreshThread();

    ExpectFreshLinkTo(DesktopLink(), ExecutablePath());
}

INSTANTIATE_TEST_SUITE_P(Values, UnusableStartScript,
                         testing::Values("", "tavemokelvarn", "C:\\windows\\notepad.exe",
                                         "<folder>", "<missing>"));

struct ChangedFile {
    const char* name;
    void (*write)(const std::string& path);
};

class ChangedShortcut : public DesktopShortcut, public testing::WithParamInterface<ChangedFile> {};

TEST_P(ChangedShortcut, IsReplacedByAFreshOne) {
    GetParam().write(DesktopLink());
    ASSERT_TRUE(FileExists(DesktopLink()));

    CreateShortcutOnFreshThread();

    ExpectFreshLinkTo(DesktopLink(), ExecutablePath());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedShortcut,
    testing::Values(ChangedFile{"EverySettingChanged", WriteUserLink},
                    ChangedFile{"NotALinkAtAll",
                                [](const std::string& path) {
                                    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                           CREATE_ALWAYS, 0, nullptr);
                                    DWORD written = 0;
                                    WriteFile(f, "not a shortcut", 14, &written, nullptr);
                                    CloseHandle(f);
                                }}),
    [](const testing::TestParamInfo<ChangedFile>& info) { return std::string(info.param.name); });

// Runs a copy of the shortcut writer, a program that makes the shortcut as
// the launcher does and nothing else, from another folder; returns the
// copy's path, empty on failure.
std::string WriteShortcutFromMovedCopy() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "moved launcher";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string copy = folder + "\\shortcut_writer.exe";
    const std::string writer =
        ExecutablePath().substr(0, ExecutablePath().rfind('\\')) + "\\shortcut_writer.exe";
    if (!CopyFileA(writer.c_str(), copy.c_str(), FALSE))
        return {};
    std::string command = "\"" + copy + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return {};
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == 0 ? copy : std::string();
}

TEST_F(DesktopShortcut, FollowsTheExecutableToItsNewPlace) {
    const std::string copy = WriteShortcutFromMovedCopy();
    ASSERT_FALSE(copy.empty()) << "the moved copy did not run";
    ExpectFreshLinkTo(DesktopLink(), copy);

    CreateShortcutOnFreshThread();

    ExpectFreshLinkTo(DesktopLink(), ExecutablePath());
    DeleteFileA(copy.c_str());
}

// The test's own thread joined a single-threaded apartment at start-up, as
// the program's GUI thread does before the launcher's initialisation.
TEST_F(DesktopShortcut, WorksWithComAlreadyUpAndLeavesItUp) {
    ASSERT_EQ(CoInitialize(nullptr), S_FALSE) << "COM should already be up here";
    CoUninitialize();

    CreateDesktopShortcut();

    ExpectFreshLinkTo(DesktopLink(), ExecutablePath());
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "COM was taken down";
    CoUninitialize();
}

TEST_F(DesktopShortcut, LeavesAThreadWithoutComWithoutCom) {
    HRESULT afterwards = E_FAIL;
    EXPECT_EQ(RunOnFreshThreadWatchingForDialogs([&] {
                  CreateDesktopShortcut();
                  afterwards = CoInitialize(nullptr);
                  CoUninitialize();
              }),
              "");

    EXPECT_EQ(afterwards, S_OK) << "COM was left up";
    EXPECT_TRUE(FileExists(DesktopLink()));
}

// A thread in the multi-threaded apartment cannot join a single-threaded
// one: the function gives up before touching anything.
TEST_F(DesktopShortcut, WritesNothingWhereComCannotBeInitialised) {
    HRESULT afterwards = E_FAIL;
    EXPECT_EQ(RunOnFreshThreadWatchingForDialogs([&] {
                  ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
                  CreateDesktopShortcut();
                  afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                  CoUninitialize();
                  CoUninitialize();
              }),
              "");

    EXPECT_EQ(afterwards, S_FALSE) << "the thread's apartment was taken down";
    EXPECT_FALSE(FileExists(DesktopLink()));
}

// Points the user's desktop folder elsewhere while it lives.
class ScopedDesktopFolder {
public:
    explicit ScopedDesktopFolder(const std::string& folder) {
        RegCreateKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &m_key, nullptr);
        DWORD size = sizeof m_previous;
        m_bHadValue = RegQueryValueExA(m_key, "Desktop", nullptr, &m_type,
                                       reinterpret_cast<BYTE*>(m_previous), &size) == ERROR_SUCCESS;
        RegSetValueExA(m_key, "Desktop", 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
    }
    ~ScopedDesktopFolder() {
        if (m_bHadValue)
            RegSetValueExA(m_key, "Desktop", 0, m_type, reinterpret_cast<const BYTE*>(m_previous),
                           static_cast<DWORD>(strlen(m_previous) + 1));
        else
            RegDeleteValueA(m_key, "Desktop");
        RegCloseKey(m_key);
    }
    ScopedDesktopFolder(const ScopedDesktopFolder&) = delete;
    ScopedDesktopFolder& operator=(const ScopedDesktopFolder&) = delete;

private:
    HKEY m_key = nullptr;
    bool m_bHadValue = false;
    DWORD m_type = REG_EXPAND_SZ;
    char m_previous[1024] = {};
};

// A folder "C:\ddd…\ddd…" of exactly `length` characters, created.
std::string MakeFolderOfLength(std::size_t length) {
    std::string path = "C:";
    while (path.size() < length) {
        const std::size_t remaining = length - path.size();
        std::size_t part = std::min<std::size_t>(50, remaining - 1);
        // A last piece must hold at least one character after its backslash.
        if (remaining - 1 - part == 1)
            --part;
        path += "\\" + std::string(part, 'd');
        CreateDirectoryA(path.c_str(), nullptr);
    }
    return path;
}

void RemoveFolderChain(std::string path) {
    while (path.size() > 2) {
        for (const std::string& name : AllFilesIn(path))
            DeleteFileA((path + "\\" + name).c_str());
        RemoveDirectoryA(path.c_str());
        path.resize(path.rfind('\\'));
    }
}

struct LongDesktopCase {
    const char* name;
    std::size_t folderLength;
    bool written;
};

class LongDesktopPath : public DesktopShortcut,
                        public testing::WithParamInterface<LongDesktopCase> {};

// The full path "<folder>\TavemoKelvarn.lnk" and its terminator must fit in
// MAX_PATH bytes; a shortcut under a cut-off name is never written.
TEST_P(LongDesktopPath, WritesTheShortcutOnlyWhenItsPathFits) {
    const LongDesktopCase& c = GetParam();
    const std::string folder = MakeFolderOfLength(c.folderLength);
    ASSERT_EQ(folder.size(), c.folderLength);
    {
        ScopedDesktopFolder desktop(folder);
        ASSERT_EQ(DesktopFolder(), folder) << "the desktop folder could not be moved";

        CreateShortcutOnFreshThread();
    }

    if (c.written)
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{kLinkName});
    else
        EXPECT_TRUE(FilesIn(folder).empty()) << FilesIn(folder).front();
    EXPECT_FALSE(FileExists(DesktopLink()));
    RemoveFolderChain(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongDesktopPath,
                         testing::Values(LongDesktopCase{"JustFits", MAX_PATH - 19, true},
                                         LongDesktopCase{"OneByteTooLong", MAX_PATH - 18, false},
                                         LongDesktopCase{"FarTooLong", 247, false}),
                         [](const testing::TestParamInfo<LongDesktopCase>& info) {
                             return std::string(info.param.name);
                         });

// While it lives, the process works in the prefix's temporary folder, so
// that a path relative to the drive's root stays inside the prefix.
class ScopedCurrentDirectoryInTemp {
public:
    ScopedCurrentDirectoryInTemp() {
        GetCurrentDirectoryA(MAX_PATH, m_previous);
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        SetCurrentDirectoryA(temp);
    }
    ~ScopedCurrentDirectoryInTemp() { SetCurrentDirectoryA(m_previous); }
    ScopedCurrentDirectoryInTemp(const ScopedCurrentDirectoryInTemp&) = delete;
    ScopedCurrentDirectoryInTemp& operator=(const ScopedCurrentDirectoryInTemp&) = delete;

private:
    char m_previous[MAX_PATH] = {};
};

TEST_F(DesktopShortcut, WritesNothingWithoutADesktopFolder) {
    const std::string missing = "C:\\no such folder\\Desktop";
    ScopedCurrentDirectoryInTemp inTemp;
    char root[MAX_PATH] = {};
    ASSERT_TRUE(GetFullPathNameA("\\", MAX_PATH, root, nullptr));
    {
        ScopedDesktopFolder desktop(missing);
        ASSERT_EQ(DesktopFolder(), "") << "the desktop folder should be missing";

        CreateShortcutOnFreshThread();
    }

    EXPECT_FALSE(FileExists(missing));
    // An empty desktop path must not turn into a shortcut at the drive's root.
    EXPECT_FALSE(FileExists(std::string(root) + kLinkName)) << root;
    EXPECT_FALSE(FileExists(DesktopLink()));
}

struct LauncherSearch {
    DWORD processId;
    HWND found;
};

HWND VisibleLauncherOf(DWORD processId) {
    LauncherSearch search = {processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<LauncherSearch*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char title[32] = {};
            GetWindowTextA(window, title, sizeof title);
            if (owner == s->processId && std::string(title) == "TavemoKelvarn" &&
                IsWindowVisible(window))
                s->found = window;
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program itself: its start writes the shortcut to itself, and the pin
// request, which this shell does not offer, shows the player nothing.
TEST_F(DesktopShortcut, ProgramStartWritesItWithoutAnyMessageBox) {
    char folder[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, wintest::ExecutableDirectory().c_str(), -1, folder, MAX_PATH,
                        nullptr, nullptr);
    const std::string program = std::string(folder) + "\\TavemoKelvarn.exe";
    std::string command = "\"" + program + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));

    HWND launcher = nullptr;
    std::string dialog;
    wintest::PumpUntil(
        [&] {
            dialog += DialogBoxShown(process.dwProcessId);
            launcher = VisibleLauncherOf(process.dwProcessId);
            return launcher != nullptr;
        },
        20000);
    // The shortcut follows the start: once the portal shows, or a few
    // seconds after the skin when it does not.
    const ULONGLONG shown = GetTickCount64();
    while (!FileExists(DesktopLink()) && GetTickCount64() - shown < 15000) {
        dialog += DialogBoxShown(process.dwProcessId);
        Sleep(10);
    }
    for (int i = 0; i < 100; ++i) {
        dialog += DialogBoxShown(process.dwProcessId);
        Sleep(10);
    }
    EXPECT_NE(launcher, nullptr) << "the launcher did not show";
    EXPECT_EQ(dialog, "") << "a message box showed up";
    ExpectFreshLinkTo(DesktopLink(), program);

    if (launcher != nullptr)
        PostMessageA(launcher, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
