#include "link_opener.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>

namespace {

DWORD WINAPI OpenOnPoolThread(void* param) {
    const std::unique_ptr<std::string> url(static_cast<std::string*>(param));
    // The shell may hand the address to a handler that needs COM; this
    // thread of the pool is its own apartment while it does.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteA(nullptr, nullptr, url->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

} // namespace

bool OpenInDefaultBrowser(const char* url) {
    auto* param = new std::string(url);
    if (QueueUserWorkItem(&OpenOnPoolThread, param, WT_EXECUTELONGFUNCTION))
        return true;
    delete param;
    return false;
}
