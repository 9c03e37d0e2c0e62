#include "engine_focus_hook.h"

#include <algorithm>
#include <vector>

namespace {

// The holders alive on this thread.
std::vector<EngineKeyboardHolder*> g_holders;
HHOOK g_mouseHook = nullptr;

bool IsButtonDown(WPARAM message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && IsButtonDown(wParam)) {
        const HWND target = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->hwnd;
        const auto isView = [target](EngineKeyboardHolder* holder) {
            return holder->KeyboardViewWindow() == target;
        };
        if (std::none_of(g_holders.begin(), g_holders.end(), isView)) {
            // A holder may go while it gives the keyboard back.
            for (EngineKeyboardHolder* holder : std::vector<EngineKeyboardHolder*>(g_holders))
                holder->GiveBackKeyboard();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void WatchClicksFor(EngineKeyboardHolder* holder) {
    if (g_holders.empty())
        g_mouseHook = SetWindowsHookExW(WH_MOUSE, &MouseHookProc, nullptr, GetCurrentThreadId());
    g_holders.push_back(holder);
}

void StopWatchingClicksFor(EngineKeyboardHolder* holder) {
    std::erase(g_holders, holder);
    if (g_holders.empty() && g_mouseHook) {
        UnhookWindowsHookEx(g_mouseHook);
        g_mouseHook = nullptr;
    }
}
