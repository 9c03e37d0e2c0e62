// The page engine's control for tests that host views on the real engine.
#pragma once

#include <windows.h>
#include <unknwn.h>

class EngineBrowser;

namespace wintest {

// A browser control factory: the page engine's control, with the engine
// beside the test executable as the program has it beside itself. A failure
// to make it fails the test.
HRESULT MakePageEngineControl(IUnknown** ppControl);
// The engine's end of a control that factory made.
EngineBrowser* PageEngineOf(IUnknown* control);

} // namespace wintest
