// How the program's browser views get the page engine: under Wine, where the
// platform's control has no HTML engine, every view is drawn by the engine
// beside the executable; on Windows the platform's control is used.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <memory>
#include <string>

// The engine program to use instead of the platform's control, or empty: it
// is used only under Wine and only when it sits beside the executable. Says
// on the debugger output why it is not used when it is not.
std::wstring PageEngineProgram();

// The page engine's control with `engineProgram`; the platform's control
// when that is empty or the engine does not start (said on the debugger
// output).
HRESULT CreateBrowserControlWithEngine(const std::wstring& engineProgram, IUnknown** ppControl);

// From now on the views of this program make their control with the page
// engine where it is needed and present, with the platform's otherwise, and
// a purge of the views' caches empties the engine's too.
void UsePageEngineForViews();

// Starts the page engine now, where the views will use it, so that it is
// ready by the time they are made; it runs at least as long as the handle
// is held. Empty where no engine is used or it cannot be started (said on
// the debugger output).
std::shared_ptr<void> StartPageEngineEarly();
