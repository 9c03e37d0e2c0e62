/*
 * Answers the calls a hosted browser control makes to its container, with one object playing
 * client site, in-place site, frame and document host. What depends on the view, such as its
 * window, client area and host information, is fetched through m_pView, which is null after
 * Detach. The remaining calls return fixed answers that either accept without acting or leave the
 * matter to the control. References held through any of the interfaces share one count, and the
 * last Release deletes the object.
 */
#include "browser_site.h"

#include "html_view.h"

BrowserSite::BrowserSite(CHtmlView* pView) : m_pView(pView) {}

HRESULT BrowserSite::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IUnknown is reachable through several bases, so it is always answered through
    // IOleClientSite: COM identity needs the same pointer each time. IOleWindow is likewise
    // ambiguous and goes through the in-place site.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
        *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
        *ppv = static_cast<IOleInPlaceFrame*>(this);
    else if (riid == IID_IDocHostUIHandler)
        *ppv = static_cast<IDocHostUIHandler*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Reached only when a pointer was handed out, so a refused interface leaves the count alone.
    AddRef();
    return S_OK;
}

ULONG BrowserSite::AddRef() {
    return ++m_cRef;
}

ULONG BrowserSite::Release() {
    // The count is copied out first because no member may be read after the delete.
    const ULONG count = --m_cRef;
    if (count == 0)
        delete this;
    return count;
}

// Client site: the view keeps no document of its own to save or name.

HRESULT BrowserSite::SaveObject() {
    return E_NOTIMPL;
}

HRESULT BrowserSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    // Out pointers are nulled even on refusal, so a caller that overlooks the result does not
    // follow garbage.
    if (ppmk)
        *ppmk = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserSite::GetContainer(IOleContainer** ppContainer) {
    if (ppContainer)
        *ppContainer = nullptr;
    return E_NOINTERFACE;
}

HRESULT BrowserSite::ShowObject() {
    return S_OK;
}

HRESULT BrowserSite::OnShowWindow(BOOL) {
    return S_OK;
}

HRESULT BrowserSite::RequestNewObjectLayout() {
    return E_NOTIMPL;
}

// The control lives in the view's window, which stands for the frame too:
// the control only needs a window of this program to own what it shows.
HRESULT BrowserSite::GetWindow(HWND* phwnd) {
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_pView ? m_pView->GetSafeHwnd() : nullptr;
    // Fails both after Detach and while the view has no window yet.
    return *phwnd ? S_OK : E_FAIL;
}

HRESULT BrowserSite::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}

HRESULT BrowserSite::CanInPlaceActivate() {
    // S_FALSE refuses activation once the view has been detached.
    return m_pView ? S_OK : S_FALSE;
}

HRESULT BrowserSite::OnInPlaceActivate() {
    return S_OK;
}

HRESULT BrowserSite::OnUIActivate() {
    return S_OK;
}

HRESULT BrowserSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                      LPRECT lprcPosRect, LPRECT lprcClipRect,
                                      LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    // The frame is this same object, so the pointer handed out needs its own reference, which the
    // caller releases. A null document window tells the control that it is the same as the frame.
    if (ppFrame) {
        *ppFrame = this;
        AddRef();
    }
    if (ppDoc)
        *ppDoc = nullptr;
    // Stays an empty rectangle when there is no view window. Position and clip get the same area,
    // so the control fills the view and nothing is cut off.
    RECT client = {};
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->GetClientRect(&client);
    if (lprcPosRect)
        *lprcPosRect = client;
    if (lprcClipRect)
        *lprcClipRect = client;
    if (lpFrameInfo) {
        lpFrameInfo->fMDIApp = FALSE;
        // The top-level window above the view, unlike GetWindow, which returns the view's own
        // window.
        lpFrameInfo->hwndFrame = m_pView ? ::GetAncestor(m_pView->GetSafeHwnd(), GA_ROOT) : nullptr;
        // No accelerator table, hence the count of zero.
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT BrowserSite::Scroll(SIZE) {
    return E_NOTIMPL;
}

HRESULT BrowserSite::OnUIDeactivate(BOOL) {
    return S_OK;
}

HRESULT BrowserSite::OnInPlaceDeactivate() {
    return S_OK;
}

HRESULT BrowserSite::DiscardUndoState() {
    return E_NOTIMPL;
}

HRESULT BrowserSite::DeactivateAndUndo() {
    return E_NOTIMPL;
}

// The control always fills the view; the view's size decides, not the control.
HRESULT BrowserSite::OnPosRectChange(LPCRECT) {
    // The requested rectangle is accepted but not applied, so the control keeps the size it was
    // given.
    return S_OK;
}

// Frame: the view offers no menus, tool space or status bar.

HRESULT BrowserSite::GetBorder(LPRECT) {
    // Tells the control that it cannot place toolbars around the frame.
    return INPLACE_E_NOTOOLSPACE;
}

HRESULT BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) {
    return INPLACE_E_NOTOOLSPACE;
}

HRESULT BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) {
    return S_OK;
}

HRESULT BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) {
    return S_OK;
}

HRESULT BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) {
    return E_NOTIMPL;
}

HRESULT BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) {
    return S_OK;
}

HRESULT BrowserSite::RemoveMenus(HMENU) {
    return E_NOTIMPL;
}

HRESULT BrowserSite::SetStatusText(LPCOLESTR) {
    return S_OK;
}

HRESULT BrowserSite::EnableModeless(BOOL) {
    return S_OK;
}

HRESULT BrowserSite::TranslateAccelerator(LPMSG, WORD) {
    // S_FALSE means the frame did not use the key, so it goes on to normal handling.
    return S_FALSE;
}

// Document host: everything but the host information is the control's own way.

HRESULT BrowserSite::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
    // S_FALSE says the host showed no menu, which lets the control show its own.
    return S_FALSE;
}

HRESULT BrowserSite::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    // The one document host call that is passed to the view; after Detach the control falls back
    // to its defaults.
    return m_pView ? m_pView->OnGetHostInfo(pInfo) : E_NOTIMPL;
}

HRESULT BrowserSite::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                            IOleInPlaceUIWindow*) {
    // S_FALSE leaves the control to show its own interface elements.
    return S_FALSE;
}

HRESULT BrowserSite::HideUI() {
    return S_OK;
}

HRESULT BrowserSite::UpdateUI() {
    return S_OK;
}

HRESULT BrowserSite::OnDocWindowActivate(BOOL) {
    return S_OK;
}

HRESULT BrowserSite::OnFrameWindowActivate(BOOL) {
    return S_OK;
}

HRESULT BrowserSite::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return S_OK;
}

HRESULT BrowserSite::TranslateAccelerator(LPMSG, const GUID*, DWORD) {
    // Not translated here, so the control handles the keystroke itself.
    return S_FALSE;
}

HRESULT BrowserSite::GetOptionKeyPath(LPOLESTR* pchKey, DWORD) {
    // No registry path is supplied, so the control keeps to its standard settings.
    if (pchKey)
        *pchKey = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserSite::GetDropTarget(IDropTarget*, IDropTarget** ppDropTarget) {
    // No replacement is offered, so the control's own drop target stays in use.
    if (ppDropTarget)
        *ppDropTarget = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserSite::GetExternal(IDispatch** ppDispatch) {
    // Page scripts find no host object behind window.external.
    if (ppDispatch)
        *ppDispatch = nullptr;
    return S_FALSE;
}

HRESULT BrowserSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* ppchURLOut) {
    // A null result with S_FALSE means the URL is used unchanged.
    if (ppchURLOut)
        *ppchURLOut = nullptr;
    return S_FALSE;
}

HRESULT BrowserSite::FilterDataObject(IDataObject*, IDataObject** ppDORet) {
    // Clipboard and drag data likewise pass through without a substitute.
    if (ppDORet)
        *ppDORet = nullptr;
    return S_FALSE;
}
