#include "launcher/desktop_shortcut.h"

#include "controls/window_messages.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

namespace {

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
        char szExePath[MAX_PATH] = {};
        GetModuleFileNameA(GetModuleHandleA(nullptr), szExePath, MAX_PATH);
        pLink->SetPath(szExePath);
        IPersistFile* pFile = nullptr;
        if (SUCCEEDED(pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile))))
            SaveAndPin(pFile);
        pLink->Release();
    }
    CoUninitialize();
}
