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

// A click on the surface of the view's own top-level window (a drag by the
// game window's band) moves no focus on the platform: the page keeps the
// keyboard. A click anywhere else takes it, one on a control included while
// the window holds the pointer.
void TellOfClick(EngineKeyboardHolder* holder, const MOUSEHOOKSTRUCT& click) {
    const HWND view = holder->KeyboardViewWindow();
    const HWND root = view ? GetAncestor(view, GA_ROOT) : nullptr;
    if (root && click.hwnd == root && WindowFromPoint(click.pt) == root)
        holder->KeepKeyboard();
    else
        holder->GiveBackKeyboard();
}

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && IsButtonDown(wParam)) {
        const auto& click = *reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        const HWND target = click.hwnd;
        const auto isView = [target](EngineKeyboardHolder* holder) {
            return holder->KeyboardViewWindow() == target;
        };
        if (std::none_of(g_holders.begin(), g_holders.end(), isView)) {
            // A holder may go while it hears of the click.
            for (EngineKeyboardHolder* holder : std::vector<EngineKeyboardHolder*>(g_holders))
                TellOfClick(holder, click);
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
