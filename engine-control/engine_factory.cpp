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

std::shared_ptr<void> StartPageEngineEarly() {
    const std::wstring program = PageEngineProgram();
    if (program.empty())
        return nullptr;
    std::string error;
    auto engine = EngineConnection::Join(program, error);
    if (!engine)
        LogEngine(error);
    return engine;
}
