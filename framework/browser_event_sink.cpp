/*
 * Acts as a bare IDispatch whose Invoke passes method calls on to the view's OnBrowserEvent, until
 * Detach clears the view pointer. Type information and name lookup are declined, so callers must
 * already know the dispatch ids.
 */
#include "browser_event_sink.h"

#include "html_view.h"

#include <exdisp.h>

HRESULT BrowserEventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // The events interface is a dispinterface, called through IDispatch::Invoke, so the same
    // pointer serves all three ids.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG BrowserEventSink::AddRef() {
    return ++m_cRef;
}

ULONG BrowserEventSink::Release() {
    // Kept in a local because the member is gone after the delete.
    const ULONG count = --m_cRef;
    if (count == 0)
        delete this;
    return count;
}

HRESULT BrowserEventSink::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo)
        *pctinfo = 0;
    return S_OK;
}

HRESULT BrowserEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT BrowserEventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                                 DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    // Emptied before the early returns, so the caller has a valid variant on every path.
    if (pVarResult)
        VariantInit(pVarResult);
    if (!(wFlags & DISPATCH_METHOD) || !pDispParams)
        return DISP_E_MEMBERNOTFOUND;
    return m_pView ? m_pView->OnBrowserEvent(dispIdMember, pDispParams) : DISP_E_MEMBERNOTFOUND;
}
