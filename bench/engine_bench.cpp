// The page engine under Wine: how long a view takes from its creation to the
// first paint of a page, how long a navigation in a running view takes to
// complete, and how much memory the engine's processes hold with one view
// and with two (one engine draws both).
#include "engine-control/engine_factory.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "framework/wnd.h"
#include "tests/win/support/process_table.h"

#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each start makes a new parent window and view and adds one creation time and one first-paint
// time. The navigations and both memory readings are taken in the first start alone, so there are
// 10 navigation times in all, not 50.
constexpr int kStarts = 5;
constexpr int kNavigations = 10;
constexpr DWORD kTimeoutMs = 20000;

// The browser made by the latest MakeEngine call, or null if that call failed. Once the second
// view exists this points at that view's browser, so later paint and memory queries go through it.
EngineBrowser* g_pEngine = nullptr;

HRESULT MakeEngine(IUnknown** ppControl) {
    const std::wstring program = PageEngineProgram();
    std::string error;
    const HRESULT hr = program.empty() ? E_FAIL : EngineBrowser::Create(program, ppControl, error);
    // The way back from IUnknown goes through IOleObject because a direct static_cast is ambiguous
    // when a class inherits IUnknown along several paths. Clearing the pointer on failure keeps
    // main from mistaking an earlier start's browser for a new one.
    g_pEngine =
        SUCCEEDED(hr) ? static_cast<EngineBrowser*>(static_cast<IOleObject*>(*ppControl)) : nullptr;
    if (FAILED(hr))
        std::fprintf(stderr, "no engine: %s\n", error.c_str());
    return hr;
}

class CTimedView : public CHtmlView {
public:
    // A running count rather than a flag, so a caller can note it before navigating and wait for
    // it to rise.
    void OnDocumentComplete(LPCSTR) override { ++completed; }
    int completed = 0;
};

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Ticks become milliseconds: 25,000,000 ticks at 10,000,000 per second give 2500.
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits while dispatching this thread's messages, which a single-threaded apartment needs for its
// calls to arrive. Returns false once the timeout has passed with the condition still unmet.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = kTimeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Wakes early when input arrives, and otherwise after 5 ms to test the condition again, so
        // a change that posts no message may be noticed about that much late.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

std::string Page(int n) {
    // The %23 is an escaped #, which unescaped would start the URL's fragment and cut the page
    // off. Odd and even pages get different backgrounds: Page(1) has 2040a0, Page(2) has a04020.
    return "data:text/html,<body style='background:%23" + std::string(n % 2 ? "2040a0" : "a04020") +
           "'><h1>Page " + std::to_string(n) + "</h1></body>";
}

// Proportional set size of the engine and every process below it.
unsigned long EngineMemoryKiB() {
    unsigned long total = 0;
    // Proportional set size splits a shared page among the processes mapping it, so the sum does
    // not count that page once per process.
    for (const unsigned long pid : wintest::ProcessTree(g_pEngine->EngineProcessId()))
        total += wintest::ProportionalSetKiB(pid);
    return total;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty. Five values give
// the third smallest; ten give the sixth, the upper of the two middle ones.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    OleInitialize(nullptr);
    // Must come before the first view is created, since MakeEngine is what fills g_pEngine.
    SetBrowserControlFactory(&MakeEngine);
    std::vector<double> firstPaints, creations, navigations;
    unsigned long memoryKiB = 0, twoViewsKiB = 0;
    for (int start = 0; start < kStarts; ++start) {
        CWnd parent;
        parent.CreateEx(0, nullptr, "engine bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480),
                        nullptr, 0);
        auto* view = new CTimedView;
        // The clock starts after the parent window exists, so that window's cost is left out. The
        // first-paint time uses the same start and therefore includes the creation time.
        const double begin = Now();
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 440), &parent,
                          AFX_IDW_PANE_FIRST) ||
            !g_pEngine) {
            std::fprintf(stderr, "the view could not be made\n");
            return 1;
        }
        creations.push_back(Now() - begin);
        view->Navigate2(Page(0).c_str());
        if (!PumpUntil([] { return g_pEngine->HasPainted(); })) {
            std::fprintf(stderr, "no first paint\n");
            return 1;
        }
        firstPaints.push_back(Now() - begin);

        if (start == 0) {
            for (int n = 1; n <= kNavigations; ++n) {
                // Read before Navigate2, so a completion that arrives during that call is still
                // counted.
                const int before = view->completed;
                const double sent = Now();
                view->Navigate2(Page(n).c_str());
                PumpUntil([&] { return view->completed > before; });
                navigations.push_back(Now() - sent);
            }
            Sleep(1000);
            memoryKiB = EngineMemoryKiB();

            // A second view beside the first, with a page of its own.
            auto* second = new CTimedView;
            if (!second->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(320, 0, 620, 440),
                                &parent, AFX_IDW_PANE_FIRST + 1)) {
                std::fprintf(stderr, "the second view could not be made\n");
                return 1;
            }
            second->Navigate2(Page(1).c_str());
            if (!PumpUntil([&] { return second->completed > 0 && g_pEngine->HasPainted(); })) {
                std::fprintf(stderr, "no first paint in the second view\n");
                return 1;
            }
            Sleep(1000);
            twoViewsKiB = EngineMemoryKiB();
        }
        parent.DestroyWindow();
        // The condition is never true, so this dispatches messages for the full 500 ms, and its
        // false result is expected.
        PumpUntil([] { return false; }, 500); // lets the engine go
    }
    std::printf("engine start (view created, engine admitted): median %.1f ms\n",
                Median(creations));
    std::printf("first paint after the view's creation:        median %.0f ms (min %.0f, max %.0f)"
                " over %d starts\n",
                Median(firstPaints), *std::min_element(firstPaints.begin(), firstPaints.end()),
                *std::max_element(firstPaints.begin(), firstPaints.end()), kStarts);
    std::printf("navigation to DocumentComplete in a running view: median %.0f ms over %d\n",
                Median(navigations), kNavigations);
    std::printf("memory of the engine's processes, one view:  %.0f MB proportional set size\n",
                memoryKiB / 1024.0);
    // A ratio near 1 means the second view added little, near 2 that it cost as much as the first.
    // A zero first reading prints 0.00 instead of dividing by zero.
    std::printf("memory of the engine's processes, two views: %.0f MB (%.2f times one view)\n",
                twoViewsKiB / 1024.0, memoryKiB ? double(twoViewsKiB) / memoryKiB : 0.0);
    OleUninitialize();
    return 0;
}
