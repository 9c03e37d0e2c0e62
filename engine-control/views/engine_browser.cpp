// The control's life, its identity to the host (IUnknown, IOleObject, the
// in-place interfaces, its events' connection point) and its view window.
#include "engine_browser.h"

#include "framework/text.h"

#include <exdisp.h>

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
    WatchClicksFor(this);
    if (!m_engine->IsOpen())
        ShowWindowBehind(true);
}

EngineBrowser::~EngineBrowser() {
    StopWatchingClicksFor(this);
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
    else if (riid == IID_IOleCommandTarget)
        *ppv = static_cast<IOleCommandTarget*>(this);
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
        if (m_view.Handle()) {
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
        if (m_view.Handle())
            ShowWindow(m_view.Handle(), SW_HIDE);
        return S_OK;
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
}

// --- In place -----------------------------------------------------------------

HRESULT EngineBrowser::GetWindow(HWND* phwnd) {
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_view.Handle();
    return m_view.Handle() ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::InPlaceDeactivate() {
    if (!m_view.Handle())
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
    if (m_view.Handle())
        MoveWindow(m_view.Handle(), lprcPosRect->left, lprcPosRect->top,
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
// --- The view window --------------------------------------------------------------

void EngineBrowser::ShowWindowBehind(bool behind) {
    m_windowBehind = behind;
    // The control's window and the host's windows that hold nothing but it
    // take no pixels: the top-level paints its own picture there.
    m_behind.Restore();
    if (behind && m_view.Handle())
        m_behind.Show(m_view.Handle());
}

bool EngineBrowser::CreateViewWindow(HWND hwndParent, const RECT& rect) {
    if (!m_view.Create(hwndParent, rect))
        return false;
    if (m_windowBehind)
        ShowWindowBehind(true);
    return true;
}

void EngineBrowser::DestroyViewWindow() {
    if (!m_view.Handle())
        return;
    // The host's windows get their own regions back; the next view window
    // hides again while there is no engine.
    const bool behind = m_windowBehind;
    ShowWindowBehind(false);
    m_windowBehind = behind;
    m_view.Destroy(Sender());
}

void EngineBrowser::OnViewPointer(const EnginePointerEvent& event) {
    Send("mouse", {event.kind, std::to_string(event.x), std::to_string(event.y),
                   std::to_string(event.detail), std::to_string(event.held)});
}

void EngineBrowser::SyncPlacement() {
    if (m_engine && m_engine->IsOpen())
        m_view.SyncPlacement(Sender());
}

EngineViewWindow::Send EngineBrowser::Sender() {
    return [this](std::string_view verb, std::initializer_list<std::string_view> args) {
        return Send(verb, args);
    };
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
