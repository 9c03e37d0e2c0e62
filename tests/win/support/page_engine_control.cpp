#include "page_engine_control.h"

#include "engine-control/engine_browser.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace wintest {

HRESULT MakePageEngineControl(IUnknown** ppControl) {
    std::string error;
    const HRESULT hr =
        EngineBrowser::Create(ExecutableDirectory() + L"\\webkit-host", ppControl, error);
    if (FAILED(hr))
        ADD_FAILURE() << error;
    return hr;
}

EngineBrowser* PageEngineOf(IUnknown* control) {
    return static_cast<EngineBrowser*>(static_cast<IOleObject*>(control));
}

} // namespace wintest
