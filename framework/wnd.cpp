#include "wnd.h"

#include "gdi.h"
#include "text.h"

#include <memory>
#include <unordered_map>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;

namespace {

// One GUI thread: plain globals, no locks.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    // The pointers are not owned; an entry lasts from Attach to Detach.
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

std::unordered_map<HWND, std::unique_ptr<CWnd>>& TemporaryMap() {
    static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
    return map;
}

// The message being handled, for Default().
struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
CurrentMessage g_current;

CWnd* g_pWndCreating = nullptr;
HHOOK g_hCreateHook = nullptr;

bool IsControlColorMessage(UINT message) {
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

// The system tells only top-level windows that its colours changed; the
// controls that read those colours learn it from their top-level window.
void PassOnToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Enumeration from the top-level window already reaches nested children, so a child passing
    // the message on again would deliver it twice. IsWindow comes first because a handler may have
    // destroyed the window.
    if (!::IsWindow(hWnd) || (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
        return;
    // The callback must be a plain function, so the message travels through its one context
    // argument.
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } passed = {message, wParam, lParam};
    ::EnumChildWindows(
        hWnd,
        [](HWND hChild, LPARAM context) -> BOOL {
            const auto* m = reinterpret_cast<const Message*>(context);
            ::SendMessageW(hChild, m->message, m->wParam, m->lParam);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&passed));
}

} // namespace

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && g_pWndCreating) {
        CWnd* pWnd = g_pWndCreating;
        // Cleared before binding, so that windows created from PreSubclassWindow, or by the new
        // window itself, are not bound to the same object.
        g_pWndCreating = nullptr;
        pWnd->AttachAndSubclass(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(g_hCreateHook, code, wParam, lParam);
}

LRESULT CALLBACK StandardWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd)
        return ::DefWindowProcW(hWnd, message, wParam, lParam);

    // A handler can send messages that re-enter this procedure; putting the outer message back
    // keeps Default() right for the rest of the outer handler.
    const CurrentMessage saved = g_current;
    g_current = {message, wParam, lParam};
    const LRESULT result = pWnd->WindowProc(message, wParam, lParam);
    g_current = saved;

    // Works from the handle alone, as the handler may have deleted the object.
    if (message == WM_SYSCOLORCHANGE)
        PassOnToDescendants(hWnd, message, wParam, lParam);

    if (message == WM_NCDESTROY) {
        // The window is gone: no message may reach the object from now on,
        // and only then may the object dispose of itself.
        pWnd->Unbind();
        pWnd->PostNcDestroy();
    }
    return result;
}

CWnd::~CWnd() {
    if (m_hWnd && !m_bTemporary)
        ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    const auto it = PermanentMap().find(hWnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd)
        return nullptr;
    if (CWnd* pWnd = FromHandlePermanent(hWnd))
        return pWnd;
    auto& temp = TemporaryMap()[hWnd];
    if (!temp) {
        temp = std::make_unique<CWnd>();
        temp->m_hWnd = hWnd;
        temp->m_bTemporary = true;
    }
    return temp.get();
}

void CWnd::DeleteTempMap() {
    TemporaryMap().clear();
}

BOOL CWnd::Attach(HWND hWnd) {
    // Keeps the binding one to one: refuses a null handle, an object that already has a window and
    // a window that already has an object.
    if (!hWnd || m_hWnd || FromHandlePermanent(hWnd))
        return FALSE;
    m_hWnd = hWnd;
    PermanentMap()[hWnd] = this;
    TemporaryMap().erase(hWnd);
    return TRUE;
}

// Leaves the window procedure as it is; UnsubclassWindow and Unbind restore it first, while m_hWnd
// is still set.
HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd)
        PermanentMap().erase(hWnd);
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    // The object is in the map before the procedure is swapped, so the first message to arrive
    // here finds it.
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandardWindowProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* pParent) {
    HWND hControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(id));
    return hControl ? SubclassWindow(hControl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

void CWnd::AttachAndSubclass(HWND hWnd) {
    Attach(hWnd);
    // A window made here is as much this object's as one subclassed later,
    // and the object's set-up must precede the window's first messages.
    PreSubclassWindow();
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    // Were StandardWindowProc saved as its own predecessor, DefWindowProc would call back into it
    // without end.
    if (current != &StandardWindowProc) {
        m_pfnSuper = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandardWindowProc)));
    }
}

void CWnd::Unbind() {
    if (m_pfnSuper) {
        const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
        // If someone subclassed the window after this object did, writing the old procedure back
        // would cut theirs out of the chain.
        if (current == &StandardWindowProc)
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    Detach();
}

void CWnd::HookNextCreate() {
    g_pWndCreating = this;
    // The hook covers this thread alone, and is installed once however often a creation is
    // announced.
    if (!g_hCreateHook)
        g_hCreateHook = SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, GetCurrentThreadId());
}

void CWnd::UnhookCreate() {
    // Also drops an object whose creation failed before the hook saw it, so that no later window
    // is bound to it.
    g_pWndCreating = nullptr;
    if (g_hCreateHook) {
        UnhookWindowsHookEx(g_hCreateHook);
        g_hCreateHook = nullptr;
    }
}

namespace {

// Windows made by CreateEx without a class name get this one.
const wchar_t* DefaultWindowClass() {
    // The static initialiser registers the class once, on first use.
    static const wchar_t* const name = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        // On binding, this becomes m_pfnSuper, the fallback for unhandled messages.
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"TkWindow";
        RegisterClassExW(&wc);
        return L"TkWindow";
    }();
    return name;
}

} // namespace

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                    const RECT& rect, CWnd* pParent, UINT id, LPVOID param) {
    const std::wstring wideClass = className ? WideFromText(className) : DefaultWindowClass();
    const std::wstring wideName = windowName ? WideFromText(windowName) : std::wstring();
    HookNextCreate();
    HWND hWnd = CreateWindowExW(
        exStyle, wideClass.c_str(), wideName.c_str(), style, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, pParent ? pParent->m_hWnd : nullptr,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr), param);
    UnhookCreate();
    // Success needs the binding as well as the window: the hook must have attached this very
    // handle.
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* pParent,
                  UINT id, CCreateContext*) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, pParent, id);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(MSG* pMsg) {
    // A message without a window (null hwnd) skips the loop. Windows without a permanent object
    // are passed over, but the walk goes on to their parents.
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        if (CWnd* pWnd = FromHandlePermanent(hWnd)) {
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
        // A top-level window ends the chain; its owner is not a parent.
        if (!(::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
            break;
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // CallWindowProcW is required, as the saved value may be a handle standing for an ANSI
    // procedure rather than a callable address.
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    return DefWindowProc(g_current.message, g_current.wParam, g_current.lParam);
}

// FALSE sends the message on to DefWindowProc. Commands go through OnCommand and are not looked up
// here as plain messages; drawing and colour messages are offered to the control first, then to
// this window's own map.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu, hwndItem holds a menu handle, not a window.
        if (item->CtlType != ODT_MENU &&
            ReflectToChild(item->hwndItem, message, wParam, lParam, pResult))
            return TRUE;
    } else if (IsControlColorMessage(message)) {
        if (ReflectToChild(reinterpret_cast<HWND>(lParam), message, wParam, lParam, pResult))
            return TRUE;
    }
    const msgmap::Entry* entry = msgmap::FindMessage(GetMessageMap(), message);
    return entry && entry->thunk(this, wParam, lParam, *pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // With wParam 0x030003E9, id is 1001 and code is 0x0300 (EN_CHANGE).
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    HWND hControl = reinterpret_cast<HWND>(lParam);
    LRESULT ignored = 0;
    // Menu commands carry no control handle and go straight to OnCmdMsg. A control that takes its
    // own notification keeps it from the parent.
    if (hControl && ReflectToChild(hControl, WM_COMMAND, wParam, lParam, &ignored))
        return TRUE;
    return OnCmdMsg(id, static_cast<int>(code));
}

BOOL CWnd::ReflectToChild(HWND hChild, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* pResult) {
    CWnd* pChild = FromHandlePermanent(hChild);
    return pChild && pChild->OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Drawing requests end in FALSE here, so a control that draws itself must take WM_DRAWITEM in an
// OnChildNotify override.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        return DispatchCommand(msgmap::kReflectBase + WM_COMMAND, HIWORD(wParam), 0, wParam, lParam,
                               *pResult);
    }
    if (IsControlColorMessage(message)) {
        // The reflected form carries the kind of control in lParam.
        const msgmap::Entry* entry =
            msgmap::FindMessage(GetMessageMap(), msgmap::kReflectBase + 0x0019);
        // The colour messages share one map entry and differ by kind: 0 for WM_CTLCOLORMSGBOX up
        // to 6 for WM_CTLCOLORSTATIC.
        const LPARAM kind = static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX);
        return entry && entry->thunk(this, wParam, kind, *pResult);
    }
    return FALSE;
}

BOOL CWnd::SetWindowPos(const CWnd* pInsertAfter, int x, int y, int cx, int cy, UINT flags) {
    // Null equals HWND_TOP, so a null pointer and wndTop, which has no window, both mean the top.
    HWND after = pInsertAfter ? pInsertAfter->m_hWnd : nullptr;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::ScreenToClient(LPRECT rect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    const DWORD style = GetStyle();
    // Bits in both masks end up set: style 5, remove 1, add 3 gives 7.
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    // Windows caches frame data, so a changed frame style shows only after a call with
    // SWP_FRAMECHANGED in flags.
    if (flags) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    }
    return TRUE;
}

void CWnd::SetWindowText(LPCSTR text) {
    ::SetWindowTextW(m_hWnd, WideFromText(text).c_str());
}

CString CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // One extra unit holds the terminator, which the resize below cuts off.
    std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(m_hWnd, wide.data(), length + 1);
    wide.resize(static_cast<size_t>(length));
    return CString(TextFromWide(wide));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    const std::wstring wideText = WideFromText(text);
    const std::wstring wideCaption = caption ? WideFromText(caption) : std::wstring();
    // A null caption stays null, which gives the system's default title; an empty string would
    // not.
    return ::MessageBoxW(m_hWnd, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}

const msgmap::Map* CWnd::GetThisMessageMap() {
    static const msgmap::Entry entries[] = {{0, 0, 0, 0, nullptr}};
    // CWnd adds no handlers of its own; lookup continues in CCmdTarget's map.
    static const msgmap::Map map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const msgmap::Map* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}
