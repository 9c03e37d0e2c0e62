/*
 * Holds one sink and fires browser events into it through IDispatch::Invoke. Advise stores the
 * sink with a reference, and Unadvise or Disconnect gives it back. The event methods pack their
 * arguments as variants and pass them through Fire, which reverses, sends and clears them. Answers
 * come back through by-reference variants that point at the event method's own locals.
 */
#include "browser_events_point.h"

#include <exdisp.h>
#include <exdispid.h>
#include <olectl.h>

#include <algorithm>

namespace {

// The one cookie of the one connection.
constexpr DWORD kCookie = 1;

// The variant owns the new string, so someone must call VariantClear on it: Fire does for its
// arguments, the event methods for their locals.
VARIANTARG BstrArg(const std::wstring& text) {
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(text.c_str());
    return arg;
}

// Only the address is stored: `value` must outlive the call, and VariantClear leaves what it
// points at alone.
VARIANTARG ByRef(VARTYPE type, void* value) {
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BYREF | type;
    arg.byref = value;
    return arg;
}

VARIANTARG DispatchArg(IDispatch* pDisp) {
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = pDisp;
    // Balances the Release that VariantClear makes in Fire; without it the caller's own reference
    // would be used up.
    if (pDisp)
        pDisp->AddRef();
    return arg;
}

} // namespace

BrowserEventsPoint::~BrowserEventsPoint() {
    Disconnect();
}

void BrowserEventsPoint::Disconnect() {
    if (m_pSink) {
        IDispatch* pSink = m_pSink;
        // Cleared before Release, so a call that comes back in from there finds no sink and cannot
        // release it twice.
        m_pSink = nullptr;
        pSink->Release();
    }
}

HRESULT BrowserEventsPoint::Fire(DISPID dispid, std::vector<VARIANTARG> args) {
    // DISPPARAMS wants the last argument first: {pDisp, url} is sent as {url, pDisp}.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    // Stays the result when there is no sink; the arguments are still cleared below.
    HRESULT hr = CONNECT_E_NOCONNECTION;
    if (m_pSink) {
        // The sink may be let go of while the event runs (its view dying).
        IDispatch* pSink = m_pSink;
        // This extra reference keeps the sink alive until Invoke returns, even if Disconnect runs
        // meanwhile.
        pSink->AddRef();
        hr = pSink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr);
        pSink->Release();
    }
    for (VARIANTARG& arg : args)
        VariantClear(&arg);
    return hr;
}

void BrowserEventsPoint::FireWithUrl(DISPID dispid, IDispatch* pDisp, const std::wstring& url) {
    VARIANT urlValue = BstrArg(url);
    Fire(dispid, {DispatchArg(pDisp), ByRef(VT_VARIANT, &urlValue)});
    // Fire cleared only the reference to this variant, so its string is freed here, once the sink
    // can no longer read it.
    VariantClear(&urlValue);
}

void BrowserEventsPoint::NavigateComplete2(IDispatch* pDisp, const std::wstring& url) {
    FireWithUrl(DISPID_NAVIGATECOMPLETE2, pDisp, url);
}

void BrowserEventsPoint::DocumentComplete(IDispatch* pDisp, const std::wstring& url) {
    FireWithUrl(DISPID_DOCUMENTCOMPLETE, pDisp, url);
}

void BrowserEventsPoint::StatusTextChange(const std::wstring& text) {
    Fire(DISPID_STATUSTEXTCHANGE, {BstrArg(text)});
}

BrowserEventsPoint::NewWindowAnswer BrowserEventsPoint::NewWindow3(DWORD flags,
                                                                   const std::wstring& urlContext,
                                                                   const std::wstring& url) {
    // These starting values are the answer when no sink is connected or it writes nothing: no
    // browser offered, not cancelled.
    IDispatch* pDisp = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANTARG flagsArg;
    VariantInit(&flagsArg);
    flagsArg.vt = VT_I4;
    flagsArg.lVal = static_cast<LONG>(flags);
    Fire(DISPID_NEWWINDOW3, {ByRef(VT_DISPATCH, &pDisp), ByRef(VT_BOOL, &cancel), flagsArg,
                             BstrArg(urlContext), BstrArg(url)});
    // A reference the sink put in pDisp passes to the caller, who must release it.
    return {cancel == VARIANT_TRUE, pDisp};
}

bool BrowserEventsPoint::NavigateError(IDispatch* pDisp, const std::wstring& url, LONG statusCode) {
    VARIANT urlValue = BstrArg(url);
    VARIANT frameValue = BstrArg(L"");
    VARIANT statusValue;
    VariantInit(&statusValue);
    statusValue.vt = VT_I4;
    statusValue.lVal = statusCode;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Fire(DISPID_NAVIGATEERROR,
         {DispatchArg(pDisp), ByRef(VT_VARIANT, &urlValue), ByRef(VT_VARIANT, &frameValue),
          ByRef(VT_VARIANT, &statusValue), ByRef(VT_BOOL, &cancel)});
    // The two string variants need clearing; the status holds a plain integer and owns nothing.
    VariantClear(&urlValue);
    VariantClear(&frameValue);
    return cancel == VARIANT_TRUE;
}

HRESULT BrowserEventsPoint::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT BrowserEventsPoint::GetConnectionInterface(IID* pIID) {
    *pIID = DIID_DWebBrowserEvents2;
    return S_OK;
}

HRESULT BrowserEventsPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    *ppCPC = &m_container;
    // The caller gets a counted reference. The point's own AddRef goes to the same count, so
    // holding the point keeps its container alive.
    m_container.AddRef();
    return S_OK;
}

HRESULT BrowserEventsPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pUnkSink || !pdwCookie)
        return E_POINTER;
    // A second sink is refused until the first is let go of by Unadvise or Disconnect.
    if (m_pSink)
        return CONNECT_E_ADVISELIMIT;
    IDispatch* pSink = nullptr;
    // A successful QueryInterface returns a reference, which m_pSink keeps until Disconnect
    // releases it.
    if (FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&pSink))))
        return CONNECT_E_CANNOTCONNECT;
    m_pSink = pSink;
    *pdwCookie = kCookie;
    return S_OK;
}

HRESULT BrowserEventsPoint::Unadvise(DWORD dwCookie) {
    // A repeated Unadvise fails here because the first one already cleared the sink.
    if (dwCookie != kCookie || !m_pSink)
        return CONNECT_E_NOCONNECTION;
    Disconnect();
    return S_OK;
}
