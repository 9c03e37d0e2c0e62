#include "engine_users_browser.h"

#include "engine-control/engine_log.h"
#include "framework/text.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <memory>

namespace {

constexpr ULONGLONG kLaunchIntervalMs = 1000;
std::atomic<bool> g_launching{false};
ULONGLONG g_lastLaunch = 0; // tick of the last start, 0: none yet

DWORD WINAPI OpenInUsersBrowser(void* param) {
    const std::unique_ptr<std::wstring> url(static_cast<std::wstring*>(param));
    // The shell may hand the address to a handler that needs COM; this
    // thread of the pool is its own apartment while it does.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // Finished before the thread goes back to the pool.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = url->c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        LogEngine("the user's browser could not be started (" + std::to_string(GetLastError()) +
                  ")");
    if (SUCCEEDED(com))
        CoUninitialize();
    g_launching = false;
    return 0;
}

} // namespace

void LaunchUsersBrowser(const std::string& url) {
    const ULONGLONG now = GetTickCount64();
    if (g_launching || (g_lastLaunch && now - g_lastLaunch < kLaunchIntervalMs)) {
        LogEngine("not opening another window so soon: " + url.substr(0, 200));
        return;
    }
    auto* param = new std::wstring(WideFromUtf8(url));
    g_launching = true;
    g_lastLaunch = now;
    if (!QueueUserWorkItem(&OpenInUsersBrowser, param, WT_EXECUTELONGFUNCTION)) {
        g_launching = false;
        delete param;
        LogEngine("no thread to start the user's browser on");
    }
}
