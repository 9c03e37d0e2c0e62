#include "engine_view_window.h"

#include <string>

namespace {

constexpr wchar_t kViewClass[] = L"TkEngineView";
// Wine's property holding the X window of a top-level window.
constexpr char kWineXWindowProperty[] = "__wine_x11_whole_window";
// An ancestor shown, hidden or moved tells the view window nothing; it
// looks again this often.
constexpr UINT kPlacementTimerId = 1;
constexpr UINT kPlacementPeriodMs = 100;

} // namespace

bool EngineViewWindow::Create(HWND hwndParent, const RECT& rect) {
    static const ATOM atom = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &EngineViewWindow::WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClass;
        return RegisterClassExW(&wc);
    }();
    if (!atom)
        return false;
    m_hwnd = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.left,
                             rect.top, rect.right - rect.left, rect.bottom - rect.top, hwndParent,
                             nullptr, GetModuleHandleW(nullptr), this);
    if (!m_hwnd)
        return false;
    SetTimer(m_hwnd, kPlacementTimerId, kPlacementPeriodMs, nullptr);
    return true;
}

void EngineViewWindow::Destroy(const Send& send) {
    if (!m_hwnd)
        return;
    const HWND hwnd = m_hwnd;
    m_hwnd = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    if (m_shown)
        send("hide", {});
    m_shown = false;
    m_placed = {};
    m_rootPlaced = {};
}

LRESULT CALLBACK EngineViewWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EngineViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    EnginePointerEvent event;
    if (message == WM_ERASEBKGND)
        return TRUE; // WM_PAINT covers the whole window, or leaves it to the engine
    if (message == WM_PAINT && self) {
        self->Paint();
        return 0;
    }
    if (self && self->m_pointer.Translate(hwnd, message, wParam, lParam, event)) {
        self->m_owner.OnViewPointer(event);
        return 0;
    }
    if ((message == WM_WINDOWPOSCHANGED || message == WM_TIMER) && self && self->m_hwnd == hwnd)
        self->m_owner.OnViewMoved();
    if (message == WM_DESTROY)
        KillTimer(hwnd, kPlacementTimerId);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void EngineViewWindow::Paint() {
    PAINTSTRUCT ps;
    const HDC hdc = BeginPaint(m_hwnd, &ps);
    // Until the engine has drawn, the view is a blank page. Afterwards the
    // engine's window lies on top, and painting here would only cover it.
    if (!m_owner.IsPageDrawn())
        FillRect(hdc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(m_hwnd, &ps);
}

void EngineViewWindow::SyncPlacement(const Send& send) {
    if (!m_hwnd)
        return;
    const HWND root = GetAncestor(m_hwnd, GA_ROOT);
    if (!Embed(root, send))
        return; // the top-level has no X window yet; the timer asks again
    // The X window's origin is the top-level's client origin.
    RECT rect = {};
    GetClientRect(m_hwnd, &rect);
    MapWindowPoints(m_hwnd, root, reinterpret_cast<POINT*>(&rect), 2);
    const bool shown = IsWindowVisible(m_hwnd) && !IsIconic(root) && !IsRectEmpty(&rect);
    TellPlace(rect, shown, send);
    RedrawIfRootMoved(root, shown, send);
}

void EngineViewWindow::ForgetPlacement() {
    m_embedded = false;
    m_shown = false;
    m_placed = {};
}

bool EngineViewWindow::Embed(HWND root, const Send& send) {
    if (m_embedded)
        return true;
    const auto xWindow = reinterpret_cast<UINT_PTR>(GetPropA(root, kWineXWindowProperty));
    if (!xWindow)
        return false;
    m_embedded = send("embed", {std::to_string(xWindow)});
    return true;
}

void EngineViewWindow::TellPlace(const RECT& rect, bool shown, const Send& send) {
    if (shown && !EqualRect(&rect, &m_placed)) {
        m_placed = rect;
        send("place",
             {std::to_string(rect.left), std::to_string(rect.top),
              std::to_string(rect.right - rect.left), std::to_string(rect.bottom - rect.top)});
    }
    if (shown != m_shown) {
        m_shown = shown;
        send(shown ? "show" : "hide", {});
    }
}

void EngineViewWindow::RedrawIfRootMoved(HWND root, bool shown, const Send& send) {
    RECT rootRect = {};
    GetWindowRect(root, &rootRect);
    if (!EqualRect(&rootRect, &m_rootPlaced)) {
        if (shown && !IsRectEmpty(&m_rootPlaced))
            send("redraw", {});
        m_rootPlaced = rootRect;
    }
}
