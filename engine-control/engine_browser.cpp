#include "engine_browser.h"

#include "engine_document.h"
#include "framework/text.h"

#include <exdisp.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr wchar_t kViewClass[] = L"TkEngineView";
constexpr wchar_t kEngineProgramName[] = L"webkit-host";
// Wine's property holding the X window of a top-level window.
constexpr char kWineXWindowProperty[] = "__wine_x11_whole_window";
// An ancestor shown, hidden or moved tells the view window nothing; it
// looks again this often.
constexpr UINT kPlacementTimerId = 1;
constexpr UINT kPlacementPeriodMs = 100;
// The status of a navigation the engine could not complete.
constexpr LONG kResourceNotFound = static_cast<LONG>(0x800C0005);

// The controls alive on this thread: a click on any window of the thread
// gives the keyboard back from their engines.
std::vector<EngineBrowser*> g_browsers;
HHOOK g_mouseHook = nullptr;

std::string Utf8FromVariant(const VARIANT* value) {
    if (!value)
        return {};
    VARIANT text;
    VariantInit(&text);
    std::string result;
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(value), 0, VT_BSTR)) &&
        text.bstrVal)
        result = Utf8FromWide(text.bstrVal);
    VariantClear(&text);
    return result;
}

// The engine reports one new window per press of the player's; whatever
// gets past that still starts the user's browser at most this often, and
// never while the last start is under way.
constexpr ULONGLONG kLaunchIntervalMs = 1000;
std::atomic<bool> g_launching{false};
ULONGLONG g_lastLaunch = 0; // tick of the last start, 0: none yet

DWORD WINAPI OpenInUsersBrowser(void* param) {
    const std::unique_ptr<std::wstring> url(static_cast<std::wstring*>(param));
    // The shell may hand the address to a handler that needs COM; this
    // thread of the pool is its own apartment while it does.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // Finished before the thread goes back to the pool.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = url->c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        LogEngine("the user's browser could not be started (" + std::to_string(GetLastError()) +
                  ")");
    if (SUCCEEDED(com))
        CoUninitialize();
    g_launching = false;
    return 0;
}

// Starts the user's browser on `url` without holding the caller: the shell
// can take seconds to do it, and this thread runs the program's windows.
void LaunchUsersBrowser(const std::string& url) {
    const ULONGLONG now = GetTickCount64();
    if (g_launching || (g_lastLaunch && now - g_lastLaunch < kLaunchIntervalMs)) {
        LogEngine("not opening another window so soon: " + url.substr(0, 200));
        return;
    }
    auto* param = new std::wstring(WideFromUtf8(url));
    g_launching = true;
    g_lastLaunch = now;
    if (!QueueUserWorkItem(&OpenInUsersBrowser, param, WT_EXECUTELONGFUNCTION)) {
        g_launching = false;
        delete param;
        LogEngine("no thread to start the user's browser on");
    }
}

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

} // namespace

std::wstring PageEngineProgram() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return {}; // the platform's own control draws pages here
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        LogEngine("the program's own path is unknown; using the platform's control");
        return {};
    }
    std::wstring program(path, length);
    program.erase(program.find_last_of(L"\\/") + 1);
    program += kEngineProgramName;
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        LogEngine("no engine program beside the executable; using the platform's control");
        return {};
    }
    return program;
}

HRESULT EngineBrowser::Create(const std::wstring& program, IUnknown** ppControl,
                              std::string& error) {
    *ppControl = nullptr;
    auto engine = EngineConnection::Join(program, error);
    if (!engine)
        return E_FAIL;
    auto* browser = new EngineBrowser(std::move(engine));
    // An engine still being admitted hears of the view when it is in.
    if (browser->m_engine->IsOpen() && !browser->Send("open")) {
        error = "the engine went away";
        browser->Release();
        return E_FAIL;
    }
    *ppControl = static_cast<IOleObject*>(browser);
    return S_OK;
}

EngineBrowser::EngineBrowser(std::shared_ptr<EngineConnection> engine)
    : m_engine(std::move(engine)) {
    m_id = m_engine->AddView(this);
    Register();
    if (!m_engine->IsOpen())
        ShowWindowBehind(true);
}

EngineBrowser::~EngineBrowser() {
    Unregister();
    DestroyViewWindow();
    Leave();
    if (m_pSite)
        m_pSite->Release();
}

void EngineBrowser::Leave() {
    if (!m_engine)
        return;
    m_engine->RemoveView(m_id);
    // The last view to go ends the engine.
    m_engine.reset();
}

bool EngineBrowser::Send(std::string_view verb, std::initializer_list<std::string_view> args) {
    return m_engine && m_engine->SendToView(m_id, verb, args);
}

bool EngineBrowser::IsWaitingForEngine() const {
    return m_engine && !m_engine->IsOpen();
}

unsigned long EngineBrowser::EngineProcessId() const {
    return m_engine ? m_engine->ProcessId() : 0;
}

void EngineBrowser::RunScript(const std::string& script) {
    Send("script", {script});
}

// --- IUnknown ---------------------------------------------------------------

HRESULT EngineBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IOleObject)
        *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IDispatch || riid == IID_IWebBrowser || riid == IID_IWebBrowserApp ||
             riid == IID_IWebBrowser2)
        *ppv = static_cast<IWebBrowser2*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
        *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleInPlaceActiveObject)
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG EngineBrowser::AddRef() {
    return ++m_cRef;
}

ULONG EngineBrowser::Release() {
    const ULONG count = --m_cRef;
    if (count == 0)
        delete this;
    return count;
}

// --- IWebBrowser2 -------------------------------------------------------------

HRESULT EngineBrowser::Navigate(BSTR URL, VARIANT* flags, VARIANT* target, VARIANT* postData,
                                VARIANT* headers) {
    VARIANT url;
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = URL;
    return Navigate2(&url, flags, target, postData, headers);
}

HRESULT EngineBrowser::Navigate2(VARIANT* URL, VARIANT*, VARIANT* target, VARIANT* postData,
                                 VARIANT* headers) {
    const std::string url = Utf8FromVariant(URL);
    if (url.empty())
        return E_INVALIDARG;
    // The engine loads the address itself, in the view's one frame.
    if ((target && target->vt != VT_EMPTY && target->vt != VT_ERROR) ||
        (postData && postData->vt != VT_EMPTY && postData->vt != VT_ERROR) ||
        (headers && headers->vt != VT_EMPTY && headers->vt != VT_ERROR))
        LogEngine("a target frame, post data or headers are not passed on; loading " + url);
    SendHostFlags();
    m_requestedUrl = url;
    if (IsWaitingForEngine()) {
        // Kept until an engine is in.
        m_navigationKept = true;
        m_busy = true;
        return S_OK;
    }
    if (!Send("navigate", {url}))
        return E_FAIL;
    m_busy = true;
    return S_OK;
}

HRESULT EngineBrowser::Stop() {
    m_busy = false;
    if (IsWaitingForEngine()) {
        m_navigationKept = false;
        return S_OK;
    }
    return Send("stop") ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::Refresh() {
    SendHostFlags();
    return Send("reload") ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::Refresh2(VARIANT*) {
    return Refresh();
}

HRESULT EngineBrowser::put_Silent(VARIANT_BOOL bSilent) {
    m_silent = bSilent != VARIANT_FALSE;
    if (IsWaitingForEngine())
        return S_OK; // told when the engine is in
    return Send("silent", {m_silent ? "1" : "0"}) ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::get_Silent(VARIANT_BOOL* pbSilent) {
    if (!pbSilent)
        return E_POINTER;
    *pbSilent = m_silent ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT EngineBrowser::get_Document(IDispatch** ppDisp) {
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = nullptr;
    // Before the first navigation commits there is no document.
    if (!m_locationUrl.empty() && m_engine && m_engine->IsOpen())
        *ppDisp = EngineDocument::Create(this);
    return S_OK;
}

HRESULT EngineBrowser::get_LocationURL(BSTR* pbstrUrl) {
    if (!pbstrUrl)
        return E_POINTER;
    *pbstrUrl = SysAllocString(WideFromUtf8(m_locationUrl).c_str());
    return S_OK;
}

HRESULT EngineBrowser::get_Busy(VARIANT_BOOL* pBool) {
    if (!pBool)
        return E_POINTER;
    *pBool = m_busy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT EngineBrowser::get_ReadyState(READYSTATE* plReadyState) {
    if (!plReadyState)
        return E_POINTER;
    *plReadyState = m_busy ? READYSTATE_LOADING : READYSTATE_COMPLETE;
    return S_OK;
}

HRESULT EngineBrowser::get_Application(IDispatch** ppDisp) {
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = static_cast<IWebBrowser2*>(this);
    AddRef();
    return S_OK;
}

// --- IOleObject ---------------------------------------------------------------

HRESULT EngineBrowser::SetClientSite(IOleClientSite* pClientSite) {
    if (pClientSite)
        pClientSite->AddRef();
    if (m_pSite)
        m_pSite->Release();
    m_pSite = pClientSite;
    return S_OK;
}

HRESULT EngineBrowser::GetClientSite(IOleClientSite** ppClientSite) {
    if (!ppClientSite)
        return E_POINTER;
    *ppClientSite = m_pSite;
    if (m_pSite)
        m_pSite->AddRef();
    return S_OK;
}

HRESULT EngineBrowser::Close(DWORD) {
    InPlaceDeactivate();
    Leave();
    return S_OK;
}

HRESULT EngineBrowser::DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent,
                              LPCRECT lprcPosRect) {
    switch (iVerb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        if (m_hwnd) {
            if (lprcPosRect)
                SetObjectRects(lprcPosRect, lprcPosRect);
            return S_OK;
        }
        if (!hwndParent || !lprcPosRect)
            return E_INVALIDARG;
        if (!CreateViewWindow(hwndParent, *lprcPosRect))
            return E_FAIL;
        TellInPlaceSite(true);
        SendHostFlags();
        SyncPlacement();
        return S_OK;
    case OLEIVERB_HIDE:
        if (m_hwnd)
            ShowWindow(m_hwnd, SW_HIDE);
        return S_OK;
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
}

// --- In place -----------------------------------------------------------------

HRESULT EngineBrowser::GetWindow(HWND* phwnd) {
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_hwnd;
    return m_hwnd ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::InPlaceDeactivate() {
    if (!m_hwnd)
        return S_OK;
    DestroyViewWindow();
    TellInPlaceSite(false);
    return S_OK;
}

void EngineBrowser::TellInPlaceSite(bool active) {
    IOleInPlaceSite* pInPlaceSite = nullptr;
    if (!m_pSite || FAILED(m_pSite->QueryInterface(IID_IOleInPlaceSite,
                                                   reinterpret_cast<void**>(&pInPlaceSite))))
        return;
    if (active)
        pInPlaceSite->OnInPlaceActivate();
    else
        pInPlaceSite->OnInPlaceDeactivate();
    pInPlaceSite->Release();
}

HRESULT EngineBrowser::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    if (!lprcPosRect)
        return E_POINTER;
    if (m_hwnd)
        MoveWindow(m_hwnd, lprcPosRect->left, lprcPosRect->top,
                   lprcPosRect->right - lprcPosRect->left, lprcPosRect->bottom - lprcPosRect->top,
                   TRUE);
    return S_OK;
}

HRESULT EngineBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    if (riid != DIID_DWebBrowserEvents2)
        return CONNECT_E_NOCONNECTION;
    *ppCP = &m_events;
    m_events.AddRef();
    return S_OK;
}

// --- The engine's lines ---------------------------------------------------------

void EngineBrowser::OnEngineLost() {
    m_busy = false;
    m_painted = false;
    // The new engine is told everything afresh.
    m_embedded = false;
    m_shown = false;
    m_placed = {};
    m_hostFlags = -1;
    ShowWindowBehind(true);
}

void EngineBrowser::OnEngineBack() {
    if (!Send("open"))
        return;
    Send("silent", {m_silent ? "1" : "0"});
    SendHostFlags();
    SyncPlacement();
    const std::string& page =
        m_navigationKept || m_locationUrl.empty() ? m_requestedUrl : m_locationUrl;
    m_navigationKept = false;
    if (!page.empty() && Send("navigate", {page}))
        m_busy = true;
}

void EngineBrowser::ShowWindowBehind(bool behind) {
    m_windowBehind = behind;
    // The control's window and the host's windows that hold nothing but it
    // take no pixels: the top-level paints its own picture there.
    for (const auto& [hwnd, saved] : m_hidden) {
        if (IsWindow(hwnd))
            SetWindowRgn(hwnd, saved, TRUE);
        else if (saved)
            DeleteObject(saved);
    }
    m_hidden.clear();
    if (!behind || !m_hwnd)
        return;
    const HWND root = GetAncestor(m_hwnd, GA_ROOT);
    for (HWND hwnd = m_hwnd; hwnd && hwnd != root; hwnd = GetParent(hwnd)) {
        if (hwnd != m_hwnd && (::GetWindow(::GetWindow(hwnd, GW_CHILD), GW_HWNDNEXT) ||
                               ::GetWindow(hwnd, GW_CHILD) == nullptr))
            break; // a window with more in it than the view stays as it is
        HRGN saved = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(hwnd, saved) == ERROR) {
            DeleteObject(saved);
            saved = nullptr;
        }
        m_hidden.emplace_back(hwnd, saved);
        SetWindowRgn(hwnd, CreateRectRgn(0, 0, 0, 0), TRUE);
    }
    // At once: the engine's window that covered the place is gone already.
    RECT rect = {};
    GetWindowRect(m_hwnd, &rect);
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&rect), 2);
    RedrawWindow(root, &rect, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void EngineBrowser::OnEngineMessage(const engine::Message& message) {
    // A handler may let go of the control (a view deleting itself).
    AddRef();
    HandleEngineMessage(message);
    Release();
}

void EngineBrowser::HandleEngineMessage(const engine::Message& message) {
    IDispatch* const self = static_cast<IWebBrowser2*>(this);
    const std::string& verb = message.verb;
    if (verb == "committed") {
        m_locationUrl = message.args[0];
        m_events.NavigateComplete2(self, WideFromUtf8(m_locationUrl));
    } else if (verb == "finished") {
        m_busy = false;
        m_events.DocumentComplete(self, WideFromUtf8(message.args[0]));
    } else if (verb == "hover") {
        m_events.StatusTextChange(WideFromUtf8(message.args[0]));
    } else if (verb == "newwindow") {
        OnNewWindow(message.args[0]);
    } else if (verb == "failed") {
        m_busy = false;
        LogEngine("loading " + message.args[0] + " failed: " + message.args[1]);
        m_events.NavigateError(self, WideFromUtf8(message.args[0]), kResourceNotFound);
    } else if (verb == "painted") {
        m_painted = true;
        if (m_windowBehind)
            ShowWindowBehind(false);
    }
}

void EngineBrowser::OnNewWindow(const std::string& url) {
    if (!m_events.HasSink())
        return; // the host has let go: nobody to open a window for
    const auto answer =
        m_events.NewWindow3(NWMF_USERINITED, WideFromUtf8(m_locationUrl), WideFromUtf8(url));
    if (answer.pDisp)
        answer.pDisp->Release();
    if (answer.cancel)
        return;
    // Otherwise the page's window opens in the user's own browser; only web
    // addresses go there, never a file or another program's scheme.
    if (!engine::IsWebAddress(url)) {
        LogEngine("not opening a new window for " + url.substr(0, 200));
        return;
    }
    LaunchUsersBrowser(url);
}

// --- The view window --------------------------------------------------------------

bool EngineBrowser::CreateViewWindow(HWND hwndParent, const RECT& rect) {
    static const ATOM atom = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &EngineBrowser::ViewWindowProc;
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
    if (m_windowBehind)
        ShowWindowBehind(true);
    SetTimer(m_hwnd, kPlacementTimerId, kPlacementPeriodMs, nullptr);
    return true;
}

void EngineBrowser::DestroyViewWindow() {
    if (!m_hwnd)
        return;
    // The host's windows get their own regions back; the next view window
    // hides again while there is no engine.
    const bool behind = m_windowBehind;
    ShowWindowBehind(false);
    m_windowBehind = behind;
    const HWND hwnd = m_hwnd;
    m_hwnd = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    if (m_shown)
        Send("hide");
    m_shown = false;
    m_placed = {};
    m_rootPlaced = {};
}

LRESULT CALLBACK EngineBrowser::ViewWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EngineBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return TRUE; // WM_PAINT covers the whole window, or leaves it to the engine
    case WM_PAINT:
        if (self) {
            self->Paint(hwnd);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
        if (self) {
            self->ForwardMouse(hwnd, message, wParam, lParam);
            return 0;
        }
        break;
    case WM_WINDOWPOSCHANGED:
    case WM_TIMER:
        if (self && self->m_hwnd == hwnd)
            self->SyncPlacement();
        break;
    case WM_DESTROY:
        KillTimer(hwnd, kPlacementTimerId);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void EngineBrowser::Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC hdc = BeginPaint(hwnd, &ps);
    // Until the engine has drawn, the view is a blank page. Afterwards the
    // engine's window lies on top, and painting here would only cover it.
    if (!m_painted)
        FillRect(hdc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
}

void EngineBrowser::ForwardMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const char* kind = "move";
    int detail = 0;
    switch (message) {
    case WM_MOUSEMOVE:
        if (!m_trackingLeave) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
            m_trackingLeave = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        kind = "down";
        detail = message == WM_LBUTTONDOWN ? 1 : message == WM_MBUTTONDOWN ? 2 : 3;
        // No capture: the release of a press on the page can reach the
        // engine's own window instead of this one, and a capture left behind
        // would take the next click on any of the program's windows.
        break;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        kind = "up";
        detail = message == WM_LBUTTONUP ? 1 : message == WM_MBUTTONUP ? 2 : 3;
        break;
    case WM_MOUSEWHEEL:
        kind = "wheel";
        detail = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
        ScreenToClient(hwnd, &point);
        break;
    case WM_MOUSELEAVE:
        kind = "leave";
        m_trackingLeave = false;
        break;
    default:
        return;
    }
    const WPARAM keys = message == WM_MOUSEWHEEL ? GET_KEYSTATE_WPARAM(wParam) : wParam;
    int held = 0;
    held |= (keys & MK_SHIFT) ? engine::kMouseStateShift : 0;
    held |= (keys & MK_CONTROL) ? engine::kMouseStateControl : 0;
    held |= (keys & MK_LBUTTON) ? engine::kMouseStateButton1 : 0;
    held |= (keys & MK_MBUTTON) ? engine::kMouseStateButton2 : 0;
    held |= (keys & MK_RBUTTON) ? engine::kMouseStateButton3 : 0;
    Send("mouse", {kind, std::to_string(point.x), std::to_string(point.y), std::to_string(detail),
                   std::to_string(held)});
}

void EngineBrowser::SyncPlacement() {
    if (!m_hwnd || !m_engine || !m_engine->IsOpen())
        return;
    const HWND root = GetAncestor(m_hwnd, GA_ROOT);
    if (!m_embedded) {
        const auto xWindow = reinterpret_cast<UINT_PTR>(GetPropA(root, kWineXWindowProperty));
        if (!xWindow)
            return; // the top-level has no X window yet; the timer asks again
        m_embedded = Send("embed", {std::to_string(xWindow)});
    }
    // The X window's origin is the top-level's client origin.
    RECT rect = {};
    GetClientRect(m_hwnd, &rect);
    MapWindowPoints(m_hwnd, root, reinterpret_cast<POINT*>(&rect), 2);
    const bool shown = IsWindowVisible(m_hwnd) && !IsIconic(root) && !IsRectEmpty(&rect);
    if (shown && !EqualRect(&rect, &m_placed)) {
        m_placed = rect;
        Send("place",
             {std::to_string(rect.left), std::to_string(rect.top),
              std::to_string(rect.right - rect.left), std::to_string(rect.bottom - rect.top)});
    }
    if (shown != m_shown) {
        m_shown = shown;
        Send(shown ? "show" : "hide");
    }
    // A moved top-level carries the engine's window along, but the window
    // system may paint the top-level's own pixels over it on the way, as
    // when part of it goes off the screen or comes back.
    RECT rootRect = {};
    GetWindowRect(root, &rootRect);
    if (!EqualRect(&rootRect, &m_rootPlaced)) {
        if (shown && !IsRectEmpty(&m_rootPlaced))
            Send("redraw");
        m_rootPlaced = rootRect;
    }
}

void EngineBrowser::SendHostFlags() {
    IDocHostUIHandler* pHandler = nullptr;
    if (!m_pSite ||
        FAILED(m_pSite->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&pHandler))))
        return;
    DOCHOSTUIINFO info = {};
    info.cbSize = sizeof info;
    const HRESULT hr = pHandler->GetHostInfo(&info);
    pHandler->Release();
    CoTaskMemFree(info.pchHostCss);
    CoTaskMemFree(info.pchHostNS);
    const long long flags = SUCCEEDED(hr) ? info.dwFlags : 0;
    if (flags != m_hostFlags && Send("hostflags", {std::to_string(flags)}))
        m_hostFlags = flags;
}

// --- Giving the keyboard back -------------------------------------------------------

void EngineBrowser::Register() {
    if (g_browsers.empty())
        g_mouseHook = SetWindowsHookExW(WH_MOUSE, &EngineBrowser::MouseHookProc, nullptr,
                                        GetCurrentThreadId());
    g_browsers.push_back(this);
}

void EngineBrowser::Unregister() {
    g_browsers.erase(std::remove(g_browsers.begin(), g_browsers.end(), this), g_browsers.end());
    if (g_browsers.empty() && g_mouseHook) {
        UnhookWindowsHookEx(g_mouseHook);
        g_mouseHook = nullptr;
    }
}

LRESULT CALLBACK EngineBrowser::MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    // A click that reaches a window of this thread was not in an engine's
    // window: the keyboard belongs to the host's windows again.
    // A click on a view window itself is passed on to its engine instead.
    if (code == HC_ACTION && IsButtonDown(wParam)) {
        const HWND target = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->hwnd;
        const auto isView = [target](EngineBrowser* browser) { return browser->m_hwnd == target; };
        if (std::none_of(g_browsers.begin(), g_browsers.end(), isView)) {
            for (EngineBrowser* browser : std::vector<EngineBrowser*>(g_browsers))
                browser->Send("blur");
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
