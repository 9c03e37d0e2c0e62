// The DWebBrowserEvents2 connection point of a browser control: holds the
// host's one sink and fires the events into it with their arguments laid
// out as the platform's control lays them out (last argument first, the URL
// of a navigation as a by-reference variant, Cancel as a by-reference
// boolean).
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <string>
#include <vector>

class BrowserEventsPoint final : public IConnectionPoint {
public:
    // `container` owns the point and counts its references.
    explicit BrowserEventsPoint(IConnectionPointContainer& container) : m_container(container) {}
    ~BrowserEventsPoint();
    BrowserEventsPoint(const BrowserEventsPoint&) = delete;
    BrowserEventsPoint& operator=(const BrowserEventsPoint&) = delete;

    bool HasSink() const { return m_pSink != nullptr; }
    // Lets go of the sink, as when the control closes.
    void Disconnect();

    // Any event: `args` in the event's own parameter order; they are cleared
    // after the call.
    HRESULT Fire(DISPID dispid, std::vector<VARIANTARG> args);
    void NavigateComplete2(IDispatch* pDisp, const std::wstring& url);
    void DocumentComplete(IDispatch* pDisp, const std::wstring& url);
    void StatusTextChange(const std::wstring& text);
    struct NewWindowAnswer {
        bool cancel;
        IDispatch* pDisp; // a browser the sink offered for the window, AddRef'd
    };
    NewWindowAnswer NewWindow3(DWORD flags, const std::wstring& urlContext,
                               const std::wstring& url);
    // Whether the sink cancelled the error page.
    bool NavigateError(IDispatch* pDisp, const std::wstring& url, LONG statusCode);

    // IUnknown: the container's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return m_container.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_container.Release(); }

    // IConnectionPoint: one sink at a time.
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    void FireWithUrl(DISPID dispid, IDispatch* pDisp, const std::wstring& url);

    IConnectionPointContainer& m_container;
    IDispatch* m_pSink = nullptr;
};
