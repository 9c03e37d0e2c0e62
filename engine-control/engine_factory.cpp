#include "engine_factory.h"

#include "engine-control/channel/engine_channel.h"
#include "engine-control/channel/engine_connection.h"
#include "engine-control/views/engine_browser.h"
#include "framework/html_view.h"

namespace {

constexpr wchar_t kEngineProgramName[] = L"webkit-host";

// The program is looked up anew for each control, so the choice follows what is on disk at that
// moment.
HRESULT CreateViewControl(IUnknown** ppControl) {
    return CreateBrowserControlWithEngine(PageEngineProgram(), ppControl);
}

} // namespace

std::wstring PageEngineProgram() {
    // Wine's ntdll exports wine_get_version and Windows' does not, which tells the two apart.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return {}; // the platform's own control draws pages here
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length equal to the buffer's size means the path was cut short.
    if (length == 0 || length == MAX_PATH) {
        LogEngine("the program's own path is unknown; using the platform's control");
        return {};
    }
    std::wstring program(path, length);
    // Keeps the folder with its separator: "Z:\game\play.exe" becomes "Z:\game\", and then
    // "Z:\game\webkit-host".
    program.erase(program.find_last_of(L"\\/") + 1);
    program += kEngineProgramName;
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        LogEngine("no engine program beside the executable; using the platform's control");
        return {};
    }
    return program;
}

HRESULT CreateBrowserControlWithEngine(const std::wstring& engineProgram, IUnknown** ppControl) {
    if (!engineProgram.empty()) {
        std::string error;
        if (SUCCEEDED(EngineBrowser::Create(engineProgram, ppControl, error)))
            return S_OK;
        LogEngine(error + "; using the platform's control");
    }
    return CreatePlatformBrowserControl(ppControl);
}

void UsePageEngineForViews() {
    SetBrowserControlFactory(&CreateViewControl);
    SetBrowserCachePurge(&PurgePageEngineCaches);
}

std::shared_ptr<void> StartPageEngineEarly() {
    const std::wstring program = PageEngineProgram();
    if (program.empty())
        return nullptr;
    std::string error;
    auto engine = EngineConnection::Join(program, error);
    if (!engine)
        LogEngine(error);
    // The untyped handle still shares ownership of the connection, and is null when joining
    // failed.
    return engine;
}
