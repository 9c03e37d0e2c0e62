#include "launcher/desktop_shortcut.h"

#include "controls/window_messages.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>

namespace {

// Where a start script started the program under Wine, it names itself
// here (a path of the system Wine runs on): a shortcut to the executable
// would start it with plain Wine, past the script's page engine and its
// checks.
constexpr wchar_t kStartScriptVariable[] = L"TK_START_SCRIPT";
// Room enough for any path; a longer value is no path the script gives.
constexpr DWORD kMaxScriptPath = 4096;

// Appends within a buffer of `capacity` bytes. A text that would not fit is
// not appended at all: a cut-off path would name some other file.
bool AppendBounded(char* buffer, std::size_t capacity, const char* text) {
    const std::size_t used = strnlen(buffer, capacity);
    const std::size_t length = std::strlen(text);
    if (used + length + 1 > capacity)
        return false;
    std::memcpy(buffer + used, text, length + 1);
    return true;
}

// "<desktop folder>\TavemoKelvarn.lnk" into a buffer of MAX_PATH bytes;
// false when there is no desktop folder or the path does not fit.
bool DesktopShortcutPath(char (&szPath)[MAX_PATH]) {
    if (!SHGetSpecialFolderPathA(nullptr, szPath, CSIDL_DESKTOPDIRECTORY, FALSE))
        return false;
    return AppendBounded(szPath, MAX_PATH, "\\") && AppendBounded(szPath, MAX_PATH, kTitleText) &&
           AppendBounded(szPath, MAX_PATH, ".lnk");
}

// This process's name for the start script that started it, in the ANSI
// code page, or empty: off Wine, without the script, or where the name
// does not fit MAX_PATH or names no file.
std::string StartScriptPath() {
    using DosName = WCHAR* (*)(LPCSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Wine's own call, looked up: there is no such thing on the platform.
    const FARPROC found = kernel ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
    const auto dosName = reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(found));
    if (!dosName)
        return {};
    wchar_t unixPath[kMaxScriptPath] = {};
    const DWORD length = GetEnvironmentVariableW(kStartScriptVariable, unixPath, kMaxScriptPath);
    if (length == 0 || length >= kMaxScriptPath || unixPath[0] != L'/')
        return {};
    char utf8[kMaxScriptPath * 3] = {};
    if (!WideCharToMultiByte(CP_UTF8, 0, unixPath, -1, utf8, sizeof utf8, nullptr, nullptr))
        return {};
    WCHAR* dosPath = dosName(utf8);
    if (!dosPath)
        return {};
    char szPath[MAX_PATH] = {};
    BOOL bLossy = FALSE;
    const bool bFits =
        WideCharToMultiByte(CP_ACP, 0, dosPath, -1, szPath, MAX_PATH, nullptr, &bLossy) != 0 &&
        !bLossy;
    HeapFree(GetProcessHeap(), 0, dosPath);
    const DWORD attributes = bFits ? GetFileAttributesA(szPath) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return szPath;
}

// The link's target: the running executable, or the start script that
// started it, with the executable's icon, since a script has none.
void SetTarget(IShellLinkA* pLink) {
    char szExePath[MAX_PATH] = {};
    GetModuleFileNameA(GetModuleHandleA(nullptr), szExePath, MAX_PATH);
    const std::string script = StartScriptPath();
    if (script.empty()) {
        pLink->SetPath(szExePath);
        return;
    }
    pLink->SetPath(script.c_str());
    pLink->SetIconLocation(szExePath, 0);
}

// Writes the link to the desktop and offers it to the shell for pinning.
void SaveAndPin(IPersistFile* pFile) {
    char szLinkPath[MAX_PATH] = {};
    const bool bHavePath = DesktopShortcutPath(szLinkPath);
    if (bHavePath) {
        wchar_t wszLinkPath[MAX_PATH] = {};
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, szLinkPath, -1, wszLinkPath, MAX_PATH);
        pFile->Save(wszLinkPath, FALSE);
    }
    pFile->Release();
    // A shell without this verb simply pins nothing.
    if (bHavePath)
        ShellExecuteA(nullptr, "StartPin", szLinkPath, nullptr, nullptr, SW_SHOW);
}

} // namespace

void CreateDesktopShortcut() {
    // Where COM is already up on this thread this only counts a reference,
    // which the final CoUninitialize gives back.
    if (FAILED(CoInitialize(nullptr)))
        return;
    IShellLinkA* pLink = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&pLink)))) {
        SetTarget(pLink);
        IPersistFile* pFile = nullptr;
        if (SUCCEEDED(pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile))))
            SaveAndPin(pFile);
        pLink->Release();
    }
    CoUninitialize();
}
