// The control asked by its host: navigating, the page's state, and the
// view host's commands, each told to the engine or kept until it is in.
#include "engine_browser.h"

#include "engine_document.h"
#include "framework/text.h"
#include "framework/view_commands.h"

#include <exdisp.h>
#include <shobjidl.h>

namespace {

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
