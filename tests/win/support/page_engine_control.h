// The page engine's control for tests that host views on the real engine.
#pragma once

#include "framework/html_view.h"

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

class EngineBrowser;

namespace wintest {

// A browser control factory: the page engine's control, with the engine
// beside the test executable as the program has it beside itself. A failure
// to make it fails the test.
HRESULT MakePageEngineControl(IUnknown** ppControl);
// The engine's end of a control that factory made.
EngineBrowser* PageEngineOf(IUnknown* control);

// The same factory, writing down each control it makes.
HRESULT MakeRecordedPageEngine(IUnknown** ppControl);
// The controls it made since the last ForgetRecordedPageEngines, oldest
// first; the newest, or null.
const std::vector<EngineBrowser*>& RecordedPageEngines();
EngineBrowser* LastPageEngine();
void ForgetRecordedPageEngines();

// A view that writes down each document it completes.
class CPageView : public CHtmlView {
public:
    void OnDocumentComplete(LPCSTR strURL) override { completed.emplace_back(strURL); }
    std::vector<std::string> completed;
};

} // namespace wintest
