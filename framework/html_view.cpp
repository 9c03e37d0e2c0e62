/*
 * Hosts a web browser control in a window and turns its events into virtual calls. Create makes
 * the window, then CreateControl gets the control from a replaceable factory, gives it a site,
 * connects an event sink and activates it in place. OnBrowserEvent looks an event up in the sink
 * map and runs a typed handler, which forwards to an overridable one. ReleaseControl undoes the
 * setup in a fixed order and may run more than once, as each pointer is cleared when released.
 * Without a browser, navigation and commands do nothing.
 */
#include "html_view.h"

#include "browser_event_sink.h"
#include "browser_site.h"
#include "com_release.h"
#include "command_ids.h"
#include "text.h"
#include "view_commands.h"

#include <exdispid.h>

#include <cstring>

IMPLEMENT_DYNCREATE(CHtmlView, CWnd)

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
ON_WM_DESTROY()
ON_WM_SIZE()
END_MESSAGE_MAP()

// The root of every view's event-sink map. The control is the view's one
// control, under the id of a view's pane.
const eventsink::Map* CHtmlView::GetEventSinkMap() const {
    return GetThisEventSinkMap();
}

// A derived view's map is searched before this one. If it lists one of these events itself, the
// entry here is not run, and neither is the overridable method behind it.
const eventsink::Map* CHtmlView::GetThisEventSinkMap() {
    // clang-format off
    static const eventsink::Entry entries[] = {
        ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_NAVIGATECOMPLETE2, NavigateComplete2,
                 IDispatch*, LPCSTR)
        ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOCUMENTCOMPLETE, DocumentComplete,
                 IDispatch*, LPCSTR)
        ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_STATUSTEXTCHANGE, StatusTextChange, LPCSTR)
        ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONFULLSCREEN, FullScreen, BOOL)
        {0, 0, nullptr}};
    // clang-format on
    static const eventsink::Map map = {nullptr, entries};
    return &map;
}

namespace {

BrowserControlFactory g_browserFactory = &CreatePlatformBrowserControl;
BrowserCachePurge g_browserCachePurge = nullptr;

// An optional text argument of Navigate2: absent is an empty variant.
class OptionalText {
public:
    // Null leaves the variant empty, while "" still makes a string variant. Navigate2 uses this to
    // pass a missing address as an empty string rather than as an absent argument.
    explicit OptionalText(LPCSTR text) {
        VariantInit(&m_var);
        if (text) {
            m_var.vt = VT_BSTR;
            m_var.bstrVal = SysAllocString(WideFromText(text).c_str());
        }
    }
    ~OptionalText() { VariantClear(&m_var); }
    // A copy would hold the same BSTR and free it a second time.
    OptionalText(const OptionalText&) = delete;
    OptionalText& operator=(const OptionalText&) = delete;
    VARIANT* get() { return &m_var; }

private:
    VARIANT m_var;
};

} // namespace

HRESULT CreatePlatformBrowserControl(IUnknown** ppControl) {
    // The caller receives the reference and must release it.
    return CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(ppControl));
}

BrowserControlFactory SetBrowserControlFactory(BrowserControlFactory factory) {
    const BrowserControlFactory previous = g_browserFactory;
    // Null brings back the platform's control. Views that already have a control keep it; only
    // later CreateControl calls use the new factory.
    g_browserFactory = factory ? factory : &CreatePlatformBrowserControl;
    return previous;
}

BrowserCachePurge SetBrowserCachePurge(BrowserCachePurge purge) {
    const BrowserCachePurge previous = g_browserCachePurge;
    g_browserCachePurge = purge;
    return previous;
}

void PurgeBrowserControlCaches() {
    // No purge function is installed at the start, so until SetBrowserCachePurge supplies one this
    // does nothing.
    if (g_browserCachePurge)
        g_browserCachePurge();
}

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView() {
    // The window, if still there, is destroyed by the base after this; the
    // control must already be gone by then, while this class's parts exist.
    ReleaseControl();
}

// FALSE does not tell whether there is a window: if only the control failed, the window remains.
BOOL CHtmlView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                       CWnd* pParent, UINT id, CCreateContext* pContext) {
    if (!CWnd::Create(className, windowName, style, rect, pParent, id, pContext))
        return FALSE;
    if (CreateControl())
        return TRUE;
    // Destroying the window here would delete the view under its owner's
    // pointer, so the view stays, empty.
    ReleaseControl();
    return FALSE;
}

// A failure can leave some of the interface members set, so the caller must run ReleaseControl
// afterwards, as Create does.
BOOL CHtmlView::CreateControl() {
    IUnknown* pControl = nullptr;
    if (FAILED(g_browserFactory(&pControl)) || !pControl)
        return FALSE;
    // Each successful query adds a reference that the member keeps. The factory's own reference is
    // therefore released separately on both ways out below.
    pControl->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&m_pOleObject));
    pControl->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowserApp));
    if (!m_pOleObject || !m_pBrowserApp) {
        pControl->Release();
        return FALSE;
    }
    // The control looks for its host (and the host's UI handler) as soon as
    // it gets the site, before it shows anything.
    m_pSite = new BrowserSite(this);
    m_pOleObject->SetClientSite(m_pSite);
    // Connected before activation, so that events fired while the control starts up are already
    // received.
    ConnectEvents(pControl);

    RECT client = {};
    GetClientRect(&client);
    const HRESULT hr =
        m_pOleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_pSite, 0, m_hWnd, &client);
    // Either pointer stays null if the control lacks the interface; the methods that use them
    // check for that.
    pControl->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlaceObject));
    pControl->QueryInterface(IID_IOleInPlaceActiveObject,
                             reinterpret_cast<void**>(&m_pInPlaceActiveObject));
    pControl->Release();
    return SUCCEEDED(hr);
}

// Failure here is not fatal: the view can still show pages but receives no events. A null
// m_pConnectionPoint then tells ReleaseControl that there is nothing to unadvise.
void CHtmlView::ConnectEvents(IUnknown* pControl) {
    IConnectionPointContainer* pContainer = nullptr;
    pControl->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer));
    if (!pContainer)
        return;
    pContainer->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_pConnectionPoint);
    pContainer->Release();
    if (!m_pConnectionPoint)
        return;
    m_pEventSink = new BrowserEventSink(this);
    if (FAILED(m_pConnectionPoint->Advise(m_pEventSink, &m_dwEventCookie)))
        ReleaseInterface(m_pConnectionPoint);
}

// The order matters. Events are cut off first, so that shutting down does not call handlers of a
// view being destroyed. The control is then deactivated, and closed while it still has its site;
// only after that is the site withdrawn.
void CHtmlView::ReleaseControl() {
    if (m_pConnectionPoint) {
        m_pConnectionPoint->Unadvise(m_dwEventCookie);
        ReleaseInterface(m_pConnectionPoint);
    }
    if (m_pInPlaceObject)
        m_pInPlaceObject->InPlaceDeactivate();
    ReleaseInterface(m_pInPlaceObject);
    ReleaseInterface(m_pInPlaceActiveObject);
    ReleaseInterface(m_pBrowserApp);
    if (m_pOleObject) {
        m_pOleObject->Close(OLECLOSE_NOSAVE);
        m_pOleObject->SetClientSite(nullptr);
    }
    ReleaseInterface(m_pOleObject);
    // Others may still hold references to the sink and the site, so releasing them need not
    // destroy them. Each is detached from this view first, while its pointer is still set.
    if (m_pEventSink) {
        m_pEventSink->Detach();
        ReleaseInterface(m_pEventSink);
    }
    if (m_pSite) {
        m_pSite->Detach();
        ReleaseInterface(m_pSite);
    }
}

void CHtmlView::OnDestroy() {
    // The control's own window is a child of this one and must be torn down
    // by the control, before the window system destroys it under it.
    ReleaseControl();
}

void CHtmlView::PostNcDestroy() {
    // The view ends with its window, so it must be allocated with new and not touched once the
    // window is destroyed.
    delete this;
}

void CHtmlView::OnSize(UINT, int cx, int cy) {
    // Sizes that arrive during window creation come before the control exists. Nothing is lost,
    // since CreateControl reads the client area itself.
    if (!m_pInPlaceObject)
        return;
    const RECT rect = {0, 0, cx, cy};
    // Position and clipping use the same rectangle, so the control fills the client area: 800 by
    // 600 gives {0, 0, 800, 600}.
    m_pInPlaceObject->SetObjectRects(&rect, &rect);
}

// For keys, only S_OK from the control means it used the message; any other result returns FALSE,
// and the message is dispatched as usual.
BOOL CHtmlView::PreTranslateMessage(MSG* pMsg) {
    // The page's own keys (Tab between links, Backspace, shortcuts) work only
    // when the control sees the key messages before they are dispatched.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_pInPlaceActiveObject)
        return m_pInPlaceActiveObject->TranslateAccelerator(pMsg) == S_OK;
    return CWnd::PreTranslateMessage(pMsg);
}

void CHtmlView::Navigate2(LPCSTR url, DWORD flags, LPCSTR targetFrameName, LPCSTR headers,
                          LPVOID postData, DWORD postDataLen) {
    if (!m_pBrowserApp)
        return;
    OptionalText vtUrl(url ? url : "");
    VARIANT vtFlags;
    VariantInit(&vtFlags);
    vtFlags.vt = VT_I4;
    vtFlags.lVal = static_cast<LONG>(flags);
    OptionalText vtTarget(targetFrameName);
    OptionalText vtHeaders(headers);
    VARIANT vtPost;
    VariantInit(&vtPost);
    // Data to post goes as a byte array holding a copy, so the caller may free its buffer after
    // the call. Without a pointer or with length zero the variant stays empty.
    if (postData && postDataLen) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, postDataLen);
        void* bytes = nullptr;
        if (array && SUCCEEDED(SafeArrayAccessData(array, &bytes))) {
            std::memcpy(bytes, postData, postDataLen);
            SafeArrayUnaccessData(array);
            // The variant owns the array from here on, and VariantClear frees it after the
            // navigation call.
            vtPost.vt = VT_ARRAY | VT_UI1;
            vtPost.parray = array;
        }
    }
    m_pBrowserApp->Navigate2(vtUrl.get(), &vtFlags, vtTarget.get(), &vtPost, vtHeaders.get());
    VariantClear(&vtPost);
}

void CHtmlView::Stop() {
    if (m_pBrowserApp)
        m_pBrowserApp->Stop();
}

void CHtmlView::Refresh() {
    if (m_pBrowserApp)
        m_pBrowserApp->Refresh();
}

void CHtmlView::ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) {
    if (m_pBrowserApp)
        m_pBrowserApp->ExecWB(cmdID, cmdexecopt, pvaIn, pvaOut);
}

// The caller owns the returned reference and must release it. The result is null without a
// browser, or when the browser cannot supply a document.
IDispatch* CHtmlView::GetHtmlDocument() const {
    IDispatch* pDocument = nullptr;
    if (m_pBrowserApp && FAILED(m_pBrowserApp->get_Document(&pDocument)))
        pDocument = nullptr;
    return pDocument;
}

// This and the next three are hooks for derived views; the base class does nothing in them.
void CHtmlView::OnNavigateComplete2(LPCSTR) {}

void CHtmlView::OnDocumentComplete(LPCSTR) {}

void CHtmlView::OnStatusTextChange(LPCSTR) {}

void CHtmlView::OnFullScreen(BOOL) {}

HRESULT CHtmlView::OnGetHostInfo(DOCHOSTUIINFO*) {
    return E_NOTIMPL;
}

HRESULT CHtmlView::OnBrowserEvent(DISPID dispid, DISPPARAMS* params) {
    const eventsink::Entry* entry =
        eventsink::FindEvent(GetEventSinkMap(), AFX_IDW_PANE_FIRST, dispid);
    // Events that no map in the chain lists are answered as unknown members.
    return entry ? entry->thunk(this, params) : DISP_E_MEMBERNOTFOUND;
}

// The dropped argument is the browser object of the frame concerned. The event comes for subframes
// as well as for the whole page, and the hook cannot tell them apart.
void CHtmlView::NavigateComplete2(IDispatch*, LPCSTR url) {
    OnNavigateComplete2(url);
}

void CHtmlView::DocumentComplete(IDispatch*, LPCSTR url) {
    OnDocumentComplete(url);
}

void CHtmlView::StatusTextChange(LPCSTR text) {
    OnStatusTextChange(text);
}

void CHtmlView::FullScreen(BOOL full) {
    OnFullScreen(full);
}

void CHtmlView::AllowPageFullScreen(bool allowed) {
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_BOOL;
    // A variant boolean's true is -1, so the bool is translated rather than stored as 1.
    in.boolVal = allowed ? VARIANT_TRUE : VARIANT_FALSE;
    ExecViewHostCommand(VIEWHOSTCMD_ALLOWFULLSCREEN, &in);
}

void CHtmlView::ReleasePage() {
    ExecViewHostCommand(VIEWHOSTCMD_RELEASEPAGE, nullptr);
}

void CHtmlView::ExecViewHostCommand(DWORD nCmdID, VARIANT* pvaIn) {
    IOleCommandTarget* pTarget = nullptr;
    if (!m_pBrowserApp || FAILED(m_pBrowserApp->QueryInterface(IID_IOleCommandTarget,
                                                               reinterpret_cast<void**>(&pTarget))))
        return;
    // The command number has meaning only within the CGID_ViewHost group. The result is dropped,
    // so callers do not learn whether the control knew the command.
    pTarget->Exec(&CGID_ViewHost, nCmdID, OLECMDEXECOPT_DODEFAULT, pvaIn, nullptr);
    pTarget->Release();
}
