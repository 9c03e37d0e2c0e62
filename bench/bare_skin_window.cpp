// The yardstick of the start-up benchmark: the least a Win32 program does to
// show the launcher's skin, one bitmap of the launcher's size in a popup
// window, centred like the launcher. Nothing else: no outline, no OLE, no
// controls, no page engine.
#include "res/resource.h"

#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"TkBareSkinWindow";

HBITMAP g_skin = nullptr;

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(memory, g_skin);
    BITMAP bm = {};
    GetObjectW(g_skin, sizeof bm, &bm);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return TRUE;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_skin = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_LAUNCHER_BG), IMAGE_BITMAP, 0, 0, 0));
    if (!g_skin)
        return 1;
    BITMAP bm = {};
    GetObjectW(g_skin, sizeof bm, &bm);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - bm.bmWidth) / 2;
    const int y = work.top + (work.bottom - work.top - bm.bmHeight) / 2;
    const HWND hwnd = CreateWindowExW(0, kClassName, L"TavemoKelvarn", WS_POPUP | WS_VISIBLE, x, y,
                                      bm.bmWidth, bm.bmHeight, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(g_skin);
    return 0;
}
