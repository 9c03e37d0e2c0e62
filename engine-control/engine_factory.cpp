#include "engine_factory.h"

#include "engine_browser.h"
#include "engine_channel.h"
#include "framework/html_view.h"

namespace {

HRESULT CreateViewControl(IUnknown** ppControl) {
    return CreateBrowserControlWithEngine(PageEngineProgram(), ppControl);
}

} // namespace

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
}
