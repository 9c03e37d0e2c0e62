#include "engine_browser.h"

#include "engine_document.h"
#include "engine_users_browser.h"
#include "framework/text.h"
#include "framework/view_commands.h"

#include <exdisp.h>
#include <exdispid.h>
#include <shobjidl.h>

namespace {

// The status of a navigation the engine could not complete.
constexpr LONG kResourceNotFound = static_cast<LONG>(0x800C0005);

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

} // namespace

// The new control starts with a count of one, and that reference passes to the caller through
// ppControl. On failure ppControl stays null and the caller has nothing to release.
HRESULT EngineBrowser::Create(const std::wstring& program, IUnknown** ppControl,
                              std::string& error) {
    *ppControl = nullptr;
    auto engine = EngineConnection::Join(program, error);
    if (!engine)
        return E_FAIL;
    // The constructor registers the view and takes its id, which Send needs, so "open" can only go
    // out after it.
    auto* browser = new EngineBrowser(std::move(engine));
    // An engine still being admitted hears of the view when it is in.
    if (browser->m_engine->IsOpen() && !browser->Send("open")) {
        error = "the engine went away";
        // Drops the one reference, so the destructor runs and takes the view off the engine again.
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
    // There is no view window yet, so this only sets m_windowBehind; CreateViewWindow acts on it
    // later.
    if (!m_engine->IsOpen())
        ShowWindowBehind(true);
}

// The order matters: destroying the view window is handed Sender(), which needs the engine
// connection that Leave lets go of.
EngineBrowser::~EngineBrowser() {
    StopWatchingClicksFor(this);
    DestroyViewWindow();
    Leave();
    if (m_pSite)
        m_pSite->Release();
}

// May run twice, from Close and then from the destructor; the second call finds m_engine null and
// does nothing.
void EngineBrowser::Leave() {
    if (!m_engine)
        return;
    m_engine->RemoveView(m_id);
    // The last view to go ends the engine.
    m_engine.reset();
}

// False after Leave as well as when the line could not be sent, so callers can treat both as a
// failed request.
bool EngineBrowser::Send(std::string_view verb, std::initializer_list<std::string_view> args) {
    return m_engine && m_engine->SendToView(m_id, verb, args);
}

// Also false after Leave: callers then go on to Send, which fails, instead of keeping work for an
// engine that will not come.
bool EngineBrowser::IsWaitingForEngine() const {
    return m_engine && !m_engine->IsOpen();
}

unsigned long EngineBrowser::EngineProcessId() const {
    return m_engine ? m_engine->ProcessId() : 0;
}

// Scripts are not kept: OnEngineBack does not repeat them, and a failed send is not reported.
void EngineBrowser::RunScript(const std::string& script) {
    Send("script", {script});
}

// --- IUnknown ---------------------------------------------------------------

HRESULT EngineBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // COM compares objects by their IUnknown pointer, so IUnknown has to give the same base each
    // time. The class has several interface bases, each with its own IUnknown part, which is why
    // every answer is cast to one named base.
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
    // The count is copied first, since m_cRef is gone once the object is deleted.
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
    m_released = false;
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
    // A page let go of comes back as a navigation: an engine started since
    // has nothing to reload.
    if (m_released && !m_locationUrl.empty()) {
        VARIANT url;
        VariantInit(&url);
        url.vt = VT_BSTR;
        url.bstrVal = SysAllocString(WideFromUtf8(m_locationUrl).c_str());
        const HRESULT hr = Navigate2(&url, nullptr, nullptr, nullptr, nullptr);
        VariantClear(&url);
        return hr;
    }
    SendHostFlags();
    m_released = false;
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

HRESULT EngineBrowser::get_FullScreen(VARIANT_BOOL* pbFullScreen) {
    if (!pbFullScreen)
        return E_POINTER;
    *pbFullScreen = m_fullScreen ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// --- IOleCommandTarget --------------------------------------------------------

HRESULT EngineBrowser::QueryStatus(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[],
                                   OLECMDTEXT*) {
    if (!pguidCmdGroup || *pguidCmdGroup != CGID_ViewHost)
        return OLECMDERR_E_UNKNOWNGROUP;
    if (!prgCmds)
        return E_POINTER;
    for (ULONG i = 0; i < cCmds; ++i)
        prgCmds[i].cmdf = prgCmds[i].cmdID == VIEWHOSTCMD_ALLOWFULLSCREEN ||
                                  prgCmds[i].cmdID == VIEWHOSTCMD_RELEASEPAGE
                              ? OLECMDF_SUPPORTED | OLECMDF_ENABLED
                              : 0;
    return S_OK;
}

HRESULT EngineBrowser::Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD, VARIANT* pvaIn,
                            VARIANT*) {
    if (!pguidCmdGroup || *pguidCmdGroup != CGID_ViewHost)
        return OLECMDERR_E_UNKNOWNGROUP;
    if (nCmdID == VIEWHOSTCMD_RELEASEPAGE)
        return ReleasePage();
    if (nCmdID != VIEWHOSTCMD_ALLOWFULLSCREEN)
        return OLECMDERR_E_NOTSUPPORTED;
    if (!pvaIn || pvaIn->vt != VT_BOOL)
        return E_INVALIDARG;
    m_fullScreenAllowed = pvaIn->boolVal != VARIANT_FALSE;
    if (IsWaitingForEngine())
        return S_OK; // told when the engine is in
    return Send("fullscreen", {m_fullScreenAllowed ? "1" : "0"}) ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::ReleasePage() {
    m_released = true;
    // A navigation kept for an engine still to come is not made at all.
    m_navigationKept = false;
    if (IsWaitingForEngine())
        return S_OK; // told when the engine is in
    return Send("release") ? S_OK : E_FAIL;
}

HRESULT EngineBrowser::ExecWB(OLECMDID cmdID, OLECMDEXECOPT, VARIANT* pvaIn, VARIANT*) {
    if (cmdID != OLECMDID_MEDIA_PLAYBACK)
        return OLECMDERR_E_NOTSUPPORTED;
    VARIANT state;
    VariantInit(&state);
    if (!pvaIn || FAILED(VariantChangeType(&state, pvaIn, 0, VT_I4)) ||
        (state.lVal != MEDIAPLAYBACK_PAUSE && state.lVal != MEDIAPLAYBACK_RESUME))
        return E_INVALIDARG;
    m_muted = state.lVal == MEDIAPLAYBACK_PAUSE;
    if (IsWaitingForEngine())
        return S_OK; // told when the engine is in
    return Send("muted", {m_muted ? "1" : "0"}) ? S_OK : E_FAIL;
}

// --- IOleObject ---------------------------------------------------------------

HRESULT EngineBrowser::SetClientSite(IOleClientSite* pClientSite) {
    // The new site is referenced before the old one is released, so setting the same site again
    // cannot drop its last reference. Null just lets go of the site.
    if (pClientSite)
        pClientSite->AddRef();
    if (m_pSite)
        m_pSite->Release();
    m_pSite = pClientSite;
    return S_OK;
}

// With no site set this succeeds and gives null; otherwise the caller owns the added reference.
HRESULT EngineBrowser::GetClientSite(IOleClientSite** ppClientSite) {
    if (!ppClientSite)
        return E_POINTER;
    *ppClientSite = m_pSite;
    if (m_pSite)
        m_pSite->AddRef();
    return S_OK;
}

// Deactivates first, while the view window can still send its lines, then leaves the engine. The
// object lives on until its last Release, with Send returning false, and keeps its site.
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
        // Activating again reuses the window: the parent is ignored, and without a rectangle
        // nothing moves.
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
        // With no engine in, OnEngineBack sends the flags and the placement again, so activation
        // need not wait for it.
        SendHostFlags();
        SyncPlacement();
        return S_OK;
    case OLEIVERB_HIDE:
        if (m_view.Handle())
            ShowWindow(m_view.Handle(), SW_HIDE);
        return S_OK;
    // This is a success code, so a host testing with FAILED does not see the verb as refused.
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

// The site is told only when a window really went, so a repeated call, as from Close, does not
// tell it twice.
HRESULT EngineBrowser::InPlaceDeactivate() {
    if (!m_view.Handle())
        return S_OK;
    DestroyViewWindow();
    TellInPlaceSite(false);
    return S_OK;
}

// A site that does not offer IOleInPlaceSite is passed over without an error.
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

// The clip rectangle is ignored, and without a view window the position is not remembered.
// MoveWindow wants a size, not edges: 10, 20, 650, 500 gives a width of 640 and a height of 480.
HRESULT EngineBrowser::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    if (!lprcPosRect)
        return E_POINTER;
    if (m_view.Handle())
        MoveWindow(m_view.Handle(), lprcPosRect->left, lprcPosRect->top,
                   lprcPosRect->right - lprcPosRect->left, lprcPosRect->bottom - lprcPosRect->top,
                   TRUE);
    return S_OK;
}

// The connection point is a member of the control, so the pointer given out is good only while the
// control lives.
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
    m_view.ForgetPlacement();
    m_hostFlags = -1;
    ShowWindowBehind(true);
    // The page comes back in a new engine, in its place in the window.
    OnFullScreen(false);
}

void EngineBrowser::OnEngineBack() {
    if (!Send("open"))
        return;
    Send("silent", {m_silent ? "1" : "0"});
    if (m_fullScreenAllowed)
        Send("fullscreen", {"1"});
    if (m_muted)
        Send("muted", {"1"});
    SendHostFlags();
    SyncPlacement();
    // A page let go of is not loaded again until the host asks for one.
    if (m_released) {
        Send("release");
        return;
    }
    const std::string& page =
        m_navigationKept || m_locationUrl.empty() ? m_requestedUrl : m_locationUrl;
    m_navigationKept = false;
    if (!page.empty() && Send("navigate", {page}))
        m_busy = true;
}

void EngineBrowser::OnEngineMessage(const engine::Message& message) {
    // A handler may let go of the control (a view deleting itself).
    AddRef();
    DispatchEngineViewEvent(message, *this);
    Release();
}

void EngineBrowser::OnCommitted(const std::string& url, const std::string& serial) {
    m_locationUrl = url;
    // The engine holds the page until told: a host that stops the view in
    // its handler (a server picked in the portal) keeps the page from ever
    // running there, its scripts, sockets and sounds included.
    m_events.NavigateComplete2(static_cast<IWebBrowser2*>(this), WideFromUtf8(m_locationUrl));
    Send("go", {serial});
}

void EngineBrowser::OnFinished(const std::string& url) {
    m_busy = false;
    m_events.DocumentComplete(static_cast<IWebBrowser2*>(this), WideFromUtf8(url));
}

void EngineBrowser::OnFrameCommitted(const std::string& url, const std::string& serial) {
    // Held as the page's own document is: a frame that hands a server over
    // never runs in the portal either.
    m_events.NavigateComplete2(&m_frame, WideFromUtf8(url));
    Send("go", {serial});
}

void EngineBrowser::OnFrameFinished(const std::string& url) {
    m_events.DocumentComplete(&m_frame, WideFromUtf8(url));
}

HRESULT EngineBrowser::FrameBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IWebBrowser2) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IWebBrowser2*>(this);
    return S_OK;
}

void EngineBrowser::OnNotShown(const std::string& url, bool page) {
    // No dialog offers to save it: the view is silent, and the player's
    // launcher has no place for files. What the view showed, it shows on,
    // and is where it is, over an engine restart too.
    LogEngine("not saving " + url.substr(0, 200) + ": the view does not show what it answered");
    if (!page)
        return;
    m_busy = false;
    m_navigationKept = false;
    m_requestedUrl = m_locationUrl;
}

void EngineBrowser::OnHover(const std::string& link) {
    m_events.StatusTextChange(WideFromUtf8(link));
}

void EngineBrowser::OnFailed(const std::string& url, const std::string& reason) {
    m_busy = false;
    LogEngine("loading " + url + " failed: " + reason);
    m_events.NavigateError(static_cast<IWebBrowser2*>(this), WideFromUtf8(url), kResourceNotFound);
}

void EngineBrowser::OnFullScreen(bool full) {
    if (full == m_fullScreen)
        return;
    m_fullScreen = full;
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BOOL;
    arg.boolVal = full ? VARIANT_TRUE : VARIANT_FALSE;
    m_events.Fire(DISPID_ONFULLSCREEN, {arg});
}

void EngineBrowser::OnPainted() {
    m_painted = true;
    ++m_pagesPainted;
    if (m_windowBehind)
        ShowWindowBehind(false);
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

void EngineBrowser::ShowWindowBehind(bool behind) {
    // Remembered even when there is no window to apply it to.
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
    // ShowWindowBehind(false) cleared the flag, so the saved value is put back.
    m_windowBehind = behind;
    m_view.Destroy(Sender());
}

void EngineBrowser::OnViewPointer(const EnginePointerEvent& event) {
    Send("mouse", {event.kind, std::to_string(event.x), std::to_string(event.y),
                   std::to_string(event.detail), std::to_string(event.held)});
}

// Does nothing until an engine is in, so callers may ask at any time.
void EngineBrowser::SyncPlacement() {
    if (m_engine && m_engine->IsOpen())
        m_view.SyncPlacement(Sender());
}

// The returned function holds a bare pointer to the control and must not outlive it.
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
    // The host allocates these strings for the caller to free. They are not used here, and
    // CoTaskMemFree accepts null.
    CoTaskMemFree(info.pchHostCss);
    CoTaskMemFree(info.pchHostNS);
    // A failed GetHostInfo counts as 0, which still differs from the initial -1, so the engine is
    // told once.
    const long long flags = SUCCEEDED(hr) ? info.dwFlags : 0;
    // The flags are remembered only once sent, so a failed send is tried again at the next call,
    // while unchanged flags cost no line.
    if (flags != m_hostFlags && Send("hostflags", {std::to_string(flags)}))
        m_hostFlags = flags;
}
