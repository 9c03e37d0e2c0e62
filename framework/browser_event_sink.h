// Receives the events a browser control fires at its container and hands
// them to the hosting view's event-sink map.
#pragma once

#include <windows.h>

#include <oaidl.h>

class CHtmlView;

class BrowserEventSink final : public IDispatch {
public:
    // Starts with one reference, the view's.
    explicit BrowserEventSink(CHtmlView* pView) : m_pView(pView) {}
    // Events fired after this go nowhere.
    void Detach() { m_pView = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                                     UINT*) override;

private:
    ~BrowserEventSink() = default;

    ULONG m_cRef = 1;
    CHtmlView* m_pView;
};
