#include "engine_window_behind.h"

namespace {

// Whether `hwnd` holds anything beside its one child (or nothing at all).
bool HoldsMoreThanOneChild(HWND hwnd) {
    const HWND child = GetWindow(hwnd, GW_CHILD);
    return child == nullptr || GetWindow(child, GW_HWNDNEXT) != nullptr;
}

} // namespace

void EngineWindowBehind::Show(HWND view) {
    const HWND root = GetAncestor(view, GA_ROOT);
    for (HWND hwnd = view; hwnd && hwnd != root; hwnd = GetParent(hwnd)) {
        if (hwnd != view && HoldsMoreThanOneChild(hwnd))
            break; // a window with more in it than the view stays as it is
        Hide(hwnd);
    }
    // At once: the engine's window that covered the place is gone already.
    RECT rect = {};
    GetWindowRect(view, &rect);
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&rect), 2);
    RedrawWindow(root, &rect, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void EngineWindowBehind::Restore() {
    for (const auto& [hwnd, saved] : m_hidden) {
        if (IsWindow(hwnd))
            SetWindowRgn(hwnd, saved, TRUE);
        else if (saved)
            DeleteObject(saved);
    }
    m_hidden.clear();
}

void EngineWindowBehind::Hide(HWND hwnd) {
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hwnd, saved) == ERROR) {
        DeleteObject(saved);
        saved = nullptr;
    }
    m_hidden.emplace_back(hwnd, saved);
    SetWindowRgn(hwnd, CreateRectRgn(0, 0, 0, 0), TRUE);
}
