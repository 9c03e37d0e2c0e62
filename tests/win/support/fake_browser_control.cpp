/*
 * Stands in for the web browser control so that tests can see what a host does to it and decide
 * what it answers. Calls from the host are appended to public lists or kept in fields, while flags
 * such as hasDocument or hasBody choose the answers. In the other direction, a test calls the
 * event methods, which pass through m_events to whoever is connected there. ScopedBrowserControl
 * makes the host's control factory hand out the double, by way of pointers at file level that hold
 * no reference.
 */
#include "fake_browser_control.h"

#include "framework/html_view.h"
#include "framework/text.h"
#include "framework/view_commands.h"

#include <exdispid.h>

namespace wintest {

namespace {

std::string Narrow(BSTR text) {
    return TextFromWide(text ? text : L"");
}

// The caller receives a counted reference, as COM asks. T must be the exact interface wanted: the
// objects have several bases, and each has its own address within the object.
template <typename T> HRESULT Hand(T* object, void** ppv) {
    *ppv = object;
    object->AddRef();
    return S_OK;
}

// The factory is a plain function with no argument for context, so what it hands out is kept here.
FakeBrowserControl* g_pInstalled = nullptr;
FakeBrowserControl* g_pLater = nullptr;
int g_nControlsMade = 0;

// With a later control set, the first call gives g_pInstalled (count 0) and the second and
// following ones give g_pLater (count 1 or more). Without one, each call gives the same object
// again. A call that finds no control fails and is not counted.
HRESULT MakeInstalledControl(IUnknown** ppControl) {
    FakeBrowserControl* pControl = g_pLater && g_nControlsMade > 0 ? g_pLater : g_pInstalled;
    if (!pControl)
        return E_FAIL;
    ++g_nControlsMade;
    *ppControl = static_cast<IOleObject*>(pControl);
    pControl->AddRef();
    return S_OK;
}

} // namespace

// --- Document object model --------------------------------------------------

HRESULT FakeStyle::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLStyle)
        return Hand(static_cast<IHTMLStyle*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeStyle::put_overflow(BSTR v) {
    overflow.push_back(Narrow(v));
    return S_OK;
}

HRESULT FakeStyle::put_border(BSTR v) {
    border.push_back(Narrow(v));
    return S_OK;
}

HRESULT FakeBody::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement)
        return Hand(static_cast<IHTMLElement*>(this), ppv);
    // With answersBodyElement off, the body is still an IHTMLElement but refuses this interface,
    // so a host's path for other kinds of body can be tested.
    if (riid == IID_IHTMLBodyElement && answersBodyElement)
        return Hand(static_cast<IHTMLBodyElement*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeBody::get_style(IHTMLStyle** p) {
    *p = nullptr;
    // A missing style is success with a null pointer, not an error; get_body and get_Document
    // answer in the same way, so a host must check the pointer as well as the result.
    if (!hasStyle)
        return S_OK;
    *p = &style;
    style.AddRef();
    return S_OK;
}

HRESULT FakeBody::put_scroll(BSTR v) {
    scroll.push_back(Narrow(v));
    return S_OK;
}

HRESULT FakeDocument::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument ||
        riid == IID_IHTMLDocument2)
        return Hand(static_cast<IHTMLDocument2*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeDocument::get_body(IHTMLElement** p) {
    *p = nullptr;
    if (!hasBody)
        return S_OK;
    *p = &body;
    body.AddRef();
    return S_OK;
}

// --- The control ------------------------------------------------------------

FakeBrowserControl::FakeBrowserControl() = default;

// Clearing the pointers keeps the factory from handing out a control that is gone.
FakeBrowserControl::~FakeBrowserControl() {
    if (g_pInstalled == this)
        g_pInstalled = nullptr;
    if (g_pLater == this)
        g_pLater = nullptr;
    if (m_pSite)
        m_pSite->Release();
}

HRESULT FakeBrowserControl::QueryInterface(REFIID riid, void** ppv) {
    // IUnknown is answered through IOleObject, the same base the factory uses, because COM tells
    // objects apart by their IUnknown pointer.
    if (riid == IID_IUnknown || riid == IID_IOleObject)
        return Hand(static_cast<IOleObject*>(this), ppv);
    if (riid == IID_IDispatch || riid == IID_IWebBrowser || riid == IID_IWebBrowserApp ||
        riid == IID_IWebBrowser2)
        return Hand(static_cast<IWebBrowser2*>(this), ppv);
    if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
        return Hand(static_cast<IOleInPlaceObject*>(this), ppv);
    if (riid == IID_IOleInPlaceActiveObject)
        return Hand(static_cast<IOleInPlaceActiveObject*>(this), ppv);
    if (riid == IID_IConnectionPointContainer)
        return Hand(static_cast<IConnectionPointContainer*>(this), ppv);
    if (riid == IID_IOleCommandTarget)
        return Hand(static_cast<IOleCommandTarget*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeBrowserControl::Navigate2(VARIANT* URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
    // An address that is not a string is recorded as an empty one, so the list has one entry for
    // each call.
    navigations.push_back(URL && URL->vt == VT_BSTR ? Narrow(URL->bstrVal) : std::string());
    return S_OK;
}

HRESULT FakeBrowserControl::Stop() {
    ++stops;
    return S_OK;
}

HRESULT FakeBrowserControl::Refresh() {
    ++refreshes;
    return S_OK;
}

HRESULT FakeBrowserControl::ExecWB(OLECMDID cmdID, OLECMDEXECOPT, VARIANT* pvaIn, VARIANT*) {
    if (cmdID != OLECMDID_MEDIA_PLAYBACK)
        return OLECMDERR_E_NOTSUPPORTED;
    // Only well-formed media commands reach the list; a refused call leaves no trace but its error
    // code.
    if (!pvaIn || pvaIn->vt != VT_I4)
        return E_INVALIDARG;
    mediaPlayback.push_back(pvaIn->lVal);
    return S_OK;
}

HRESULT FakeBrowserControl::Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD, VARIANT*,
                                 VARIANT*) {
    if (!pguidCmdGroup || *pguidCmdGroup != CGID_ViewHost)
        return OLECMDERR_E_UNKNOWNGROUP;
    viewHostCommands.push_back(nCmdID);
    return S_OK;
}

HRESULT FakeBrowserControl::put_Silent(VARIANT_BOOL bSilent) {
    // The list keeps the whole history, while m_bSilent holds the last value for get_Silent.
    silentCalls.push_back(bSilent);
    m_bSilent = bSilent;
    return S_OK;
}

HRESULT FakeBrowserControl::get_Silent(VARIANT_BOOL* pbSilent) {
    *pbSilent = m_bSilent;
    return S_OK;
}

HRESULT FakeBrowserControl::get_Document(IDispatch** ppDisp) {
    *ppDisp = nullptr;
    if (!hasDocument)
        return S_OK;
    *ppDisp = static_cast<IHTMLDocument2*>(&document);
    document.AddRef();
    return S_OK;
}

HRESULT FakeBrowserControl::SetClientSite(IOleClientSite* pClientSite) {
    // The new site is counted before the old one is released, so setting the same site again
    // cannot destroy it in between. A null site just lets go of the old one.
    if (pClientSite)
        pClientSite->AddRef();
    if (m_pSite)
        m_pSite->Release();
    m_pSite = pClientSite;
    return S_OK;
}

HRESULT FakeBrowserControl::GetClientSite(IOleClientSite** ppClientSite) {
    *ppClientSite = m_pSite;
    if (m_pSite)
        m_pSite->AddRef();
    return S_OK;
}

HRESULT FakeBrowserControl::Close(DWORD) {
    inPlaceActive = false;
    return S_OK;
}

HRESULT FakeBrowserControl::DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent,
                                   LPCRECT lprcPosRect) {
    // Other verbs are refused and change nothing. Activation without a rectangle keeps the
    // previous objectRect.
    if (iVerb != OLEIVERB_INPLACEACTIVATE)
        return E_NOTIMPL;
    inPlaceActive = true;
    inPlaceParent = hwndParent;
    if (lprcPosRect)
        objectRect = *lprcPosRect;
    return S_OK;
}

// The double has no window of its own and answers with the parent given at activation.
// Deactivating or closing leaves that answer as it was.
HRESULT FakeBrowserControl::GetWindow(HWND* phwnd) {
    *phwnd = inPlaceParent;
    return S_OK;
}

HRESULT FakeBrowserControl::InPlaceDeactivate() {
    inPlaceActive = false;
    return S_OK;
}

HRESULT FakeBrowserControl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    objectRect = *lprcPosRect;
    return S_OK;
}

HRESULT FakeBrowserControl::TranslateAccelerator(LPMSG lpmsg) {
    acceleratorsOffered.push_back(*lpmsg);
    MSG pending;
    // Whether a WM_CHAR already waits tells if the key was translated before it was offered here.
    // Peeking without removal leaves the queue as the host had it, and each entry matches the one
    // at the same index in acceleratorsOffered.
    charPendingAtAccelerator.push_back(
        PeekMessageW(&pending, lpmsg->hwnd, WM_CHAR, WM_CHAR, PM_NOREMOVE) != FALSE);
    return acceleratorResult;
}

HRESULT FakeBrowserControl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    *ppCP = nullptr;
    // Only the browser's event interface can be connected to; a request for another gets the
    // standard error and a null pointer.
    if (riid != DIID_DWebBrowserEvents2)
        return CONNECT_E_NOCONNECTION;
    return Hand(static_cast<IConnectionPoint*>(&m_events), reinterpret_cast<void**>(ppCP));
}

// A separate object with its own identity: events fired with it as their source can be told from
// those of the top-level page, which carry the control itself.
HRESULT FakeBrowserControl::FrameBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser2)
        return Hand(static_cast<IWebBrowser2*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// --- Events -------------------------------------------------------------------

HRESULT FakeBrowserControl::Fire(DISPID dispid, std::vector<VARIANTARG> args) {
    return m_events.Fire(dispid, std::move(args));
}

void FakeBrowserControl::NavigateComplete2(const std::wstring& url) {
    m_events.NavigateComplete2(static_cast<IWebBrowser2*>(this), url);
}

// The same event as NavigateComplete2, but with m_frame as its source, so a handler that compares
// sources sees a frame's navigation.
void FakeBrowserControl::FrameNavigateComplete2(const std::wstring& url) {
    m_events.NavigateComplete2(&m_frame, url);
}

void FakeBrowserControl::DocumentComplete(const std::wstring& url) {
    m_events.DocumentComplete(static_cast<IWebBrowser2*>(this), url);
}

void FakeBrowserControl::FrameDocumentComplete(const std::wstring& url) {
    m_events.DocumentComplete(&m_frame, url);
}

void FakeBrowserControl::StatusTextChange(const std::wstring& text) {
    m_events.StatusTextChange(text);
}

bool FakeBrowserControl::NavigateError(const std::wstring& url, LONG statusCode) {
    return m_events.NavigateError(static_cast<IWebBrowser2*>(this), url, statusCode);
}

FakeBrowserControl::NewWindowAnswer FakeBrowserControl::NewWindow3(DWORD flags,
                                                                   const std::wstring& urlContext,
                                                                   const std::wstring& url) {
    return m_events.NewWindow3(flags, urlContext, url);
}

// Asks the host as a real control would, through its client site, so SetClientSite must have come
// first; otherwise the result is E_UNEXPECTED. A site without the handler interface gives
// E_NOINTERFACE.
HRESULT FakeBrowserControl::AskHostInfo(DOCHOSTUIINFO* pInfo) {
    if (!m_pSite)
        return E_UNEXPECTED;
    IDocHostUIHandler* pHandler = nullptr;
    if (FAILED(m_pSite->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&pHandler))))
        return E_NOINTERFACE;
    const HRESULT hr = pHandler->GetHostInfo(pInfo);
    pHandler->Release();
    return hr;
}

// --- Installing the double ---------------------------------------------------

ScopedBrowserControl::ScopedBrowserControl(FakeBrowserControl& control) {
    g_pInstalled = &control;
    g_pLater = nullptr;
    // The count starts again at 0, so each installation begins with its first control.
    g_nControlsMade = 0;
    m_previous = SetBrowserControlFactory(&MakeInstalledControl);
}

ScopedBrowserControl::ScopedBrowserControl(FakeBrowserControl& control, FakeBrowserControl& later)
    : ScopedBrowserControl(control) {
    // Must follow the delegated constructor, which sets g_pLater to null.
    g_pLater = &later;
}

ScopedBrowserControl::~ScopedBrowserControl() {
    g_pInstalled = nullptr;
    g_pLater = nullptr;
    // The factory found at installation comes back, so controls made after this scope are no
    // longer the double.
    SetBrowserControlFactory(m_previous);
}

} // namespace wintest
