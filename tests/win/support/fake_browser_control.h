// A stand-in for the platform's web-browser control, for tests of the views
// that host it. It records what the view asks of it and plays the control's
// side: events into the view's real sink laid out as the platform's control
// lays them out, the host-information call, and a small document object
// model that records the styling done on it.
#pragma once

#include "framework/browser_events_point.h"
#include "framework/com_defaults.h"

#include <windows.h>

#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>

#include <string>
#include <vector>

namespace wintest {

// The style of the document's body: what was set on it.
class FakeStyle final : public HtmlStyleDefaults {
public:
    std::vector<std::string> overflow; // every value given to put_overflow
    std::vector<std::string> border;   // every value given to put_border

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_cRef; }
    HRESULT STDMETHODCALLTYPE put_overflow(BSTR v) override;
    HRESULT STDMETHODCALLTYPE put_border(BSTR v) override;
    ULONG References() const { return m_cRef; }

private:
    ULONG m_cRef = 1;
};

// The body element; answers IHTMLBodyElement unless told not to.
class FakeBody final : public HtmlElementDefaults, public HtmlBodyElementDefaults {
public:
    FakeStyle style;
    bool hasStyle = true;
    bool answersBodyElement = true;
    std::vector<std::string> scroll; // every value given to put_scroll

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_cRef; }
    HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) override;
    HRESULT STDMETHODCALLTYPE put_scroll(BSTR v) override;
    ULONG References() const { return m_cRef; }

private:
    ULONG m_cRef = 1;
};

class FakeDocument final : public HtmlDocument2Defaults {
public:
    FakeBody body;
    bool hasBody = true;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_cRef; }
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) override;
    ULONG References() const { return m_cRef; }

private:
    ULONG m_cRef = 1;
};

class FakeBrowserControl final : public WebBrowser2Defaults,
                                 public OleObjectDefaults,
                                 public OleInPlaceObjectDefaults,
                                 public OleInPlaceActiveObjectDefaults,
                                 public ConnectionPointContainerDefaults,
                                 public IOleCommandTarget {
public:
    FakeBrowserControl();
    ~FakeBrowserControl();
    FakeBrowserControl(const FakeBrowserControl&) = delete;
    FakeBrowserControl& operator=(const FakeBrowserControl&) = delete;

    // --- What the host did -------------------------------------------------
    std::vector<std::string> navigations; // URLs given to Navigate2, in order
    int stops = 0;
    int refreshes = 0;
    // Every state given by ExecWB with OLECMDID_MEDIA_PLAYBACK.
    std::vector<long> mediaPlayback;
    // Every view host command (view_commands.h) given by Exec, in order.
    std::vector<DWORD> viewHostCommands;
    std::vector<VARIANT_BOOL> silentCalls; // every value given to put_Silent
    std::vector<MSG> acceleratorsOffered;  // messages given to TranslateAccelerator
    // For each of them, whether a character message already waited for its
    // window: what the host translated before offering the key.
    std::vector<bool> charPendingAtAccelerator;
    HRESULT acceleratorResult = S_FALSE; // what TranslateAccelerator answers
    HWND inPlaceParent = nullptr;        // window given at in-place activation
    RECT objectRect = {};                // last rectangle given to SetObjectRects
    bool inPlaceActive = false;

    // References the host holds on the control (the test's own excluded).
    ULONG HostReferences() const { return m_cRef - 1; }
    // Whether the host's site and event sink are still connected.
    bool HasClientSite() const { return m_pSite != nullptr; }
    bool HasEventSink() const { return m_events.HasSink(); }

    // --- The control's side ------------------------------------------------
    // The document that get_Document serves; null serves none.
    FakeDocument document;
    bool hasDocument = true;

    // Events, with the arguments laid out as the platform's control does.
    void NavigateComplete2(const std::wstring& url);
    void FrameNavigateComplete2(const std::wstring& url);
    void DocumentComplete(const std::wstring& url);
    void FrameDocumentComplete(const std::wstring& url);
    void StatusTextChange(const std::wstring& text);
    // A failed navigation (connection refused: the platform's 0x800C0005);
    // whether the host cancelled the control's own error page.
    bool NavigateError(const std::wstring& url, LONG statusCode = LONG(0x800C0005));
    using NewWindowAnswer = BrowserEventsPoint::NewWindowAnswer;
    NewWindowAnswer NewWindow3(DWORD flags, const std::wstring& urlContext,
                               const std::wstring& url);
    // Any event: `args` in the event's own parameter order.
    HRESULT Fire(DISPID dispid, std::vector<VARIANTARG> args);

    // Asks the host for its UI settings, as the control does for each document.
    HRESULT AskHostInfo(DOCHOSTUIINFO* pInfo);

    // IUnknown, shared by every interface
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_cRef; }

    // IWebBrowser2, what the views use
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* URL, VARIANT*, VARIANT*, VARIANT*,
                                        VARIANT*) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Refresh() override;
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL bSilent) override;
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL* pbSilent) override;
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID cmdID, OLECMDEXECOPT, VARIANT* pvaIn,
                                     VARIANT*) override;

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent,
                                     LPCRECT lprcPosRect) override;

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IOleCommandTarget: the view host's commands, each taken and recorded
    HRESULT STDMETHODCALLTYPE QueryStatus(const GUID*, ULONG, OLECMD[], OLECMDTEXT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD, VARIANT*,
                                   VARIANT*) override;

private:
    // The browser object of a frame inside the page: another pDisp.
    class FrameBrowser final : public WebBrowser2Defaults {
    public:
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    };

    ULONG m_cRef = 1;
    BrowserEventsPoint m_events{*this};
    FrameBrowser m_frame;
    IOleClientSite* m_pSite = nullptr;
    VARIANT_BOOL m_bSilent = VARIANT_FALSE;
};

// While it lives, every view made gets `control` as its browser control.
// With a second control, only the first view made gets `control` and every
// later one gets `later`, so that the launcher's portal view keeps a control
// of its own when game windows make their views.
class ScopedBrowserControl {
public:
    explicit ScopedBrowserControl(FakeBrowserControl& control);
    ScopedBrowserControl(FakeBrowserControl& control, FakeBrowserControl& later);
    ~ScopedBrowserControl();
    ScopedBrowserControl(const ScopedBrowserControl&) = delete;
    ScopedBrowserControl& operator=(const ScopedBrowserControl&) = delete;

private:
    HRESULT (*m_previous)(IUnknown**);
};

} // namespace wintest
