// The engine's lines for the view, turned into the control's events.
#include "engine_browser.h"

#include "engine_users_browser.h"
#include "framework/text.h"

#include <exdisp.h>
#include <exdispid.h>
#include <shobjidl.h>

namespace {

// The status of a navigation the engine could not complete.
constexpr LONG kResourceNotFound = static_cast<LONG>(0x800C0005);

} // namespace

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
    // The handler may have shown or hidden the view (the portal stays hidden
    // until its page arrives): the engine learns it now, not at the
    // placement timer's next look.
    SyncPlacement();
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
