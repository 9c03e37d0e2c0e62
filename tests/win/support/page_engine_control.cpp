#include "page_engine_control.h"

#include "win_test_support.h"
#include "engine-control/views/engine_browser.h"

#include <gtest/gtest.h>

#include <string>

namespace wintest {

namespace {

std::vector<EngineBrowser*> g_recorded;

} // namespace

HRESULT MakePageEngineControl(IUnknown** ppControl) {
    std::string error;
    const HRESULT hr =
        EngineBrowser::Create(ExecutableDirectory() + L"\\webkit-host", ppControl, error);
    if (FAILED(hr))
        ADD_FAILURE() << error;
    return hr;
}

EngineBrowser* PageEngineOf(IUnknown* control) {
    // The step through IOleObject picks one IUnknown base, so the pointer must be the one reached
    // through that interface.
    return static_cast<EngineBrowser*>(static_cast<IOleObject*>(control));
}

HRESULT MakeRecordedPageEngine(IUnknown** ppControl) {
    const HRESULT hr = MakePageEngineControl(ppControl);
    if (SUCCEEDED(hr))
        g_recorded.push_back(PageEngineOf(*ppControl));
    return hr;
}

const std::vector<EngineBrowser*>& RecordedPageEngines() {
    return g_recorded;
}

EngineBrowser* LastPageEngine() {
    return g_recorded.empty() ? nullptr : g_recorded.back();
}

void ForgetRecordedPageEngines() {
    g_recorded.clear();
}

} // namespace wintest
