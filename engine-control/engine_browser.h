// A web-browser control whose pages are drawn by an out-of-process page
// engine: under Wine, where the platform's control has no HTML engine, a
// native program beside the executable renders into the control's place.
// It speaks the interfaces a view hosts (IOleObject, the in-place
// interfaces, IWebBrowser2, DWebBrowserEvents2 through a connection point,
// and the document object model a view styles) and turns them into lines on
// the engine's channel, and the engine's lines into events.
#pragma once

#include "framework/browser_events_point.h"
#include "framework/com_defaults.h"
#include "engine_connection.h"

#include <windows.h>

#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The engine program to use instead of the platform's control, or empty: it
// is used only under Wine and only when it sits beside the executable. Says
// on the debugger output why it is not used when it is not.
std::wstring PageEngineProgram();

class EngineBrowser final : public WebBrowser2Defaults,
                            public OleObjectDefaults,
                            public OleInPlaceObjectDefaults,
                            public OleInPlaceActiveObjectDefaults,
                            public ConnectionPointContainerDefaults,
                            private EngineConnection::View {
public:
    // Gives a control drawn by the program's engine, started from `program`
    // unless one runs, with one reference, or fails with the reason in
    // `error`.
    static HRESULT Create(const std::wstring& program, IUnknown** ppControl, std::string& error);

    unsigned long EngineProcessId() const;
    // Whether the engine has drawn the page since it was last shown.
    bool HasPainted() const { return m_painted; }
    // Runs a small script on the current document.
    void RunScript(const std::string& script);

    // IUnknown, shared by every interface
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IWebBrowser2
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* URL, VARIANT*, VARIANT*, VARIANT*,
                                        VARIANT*) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Refresh() override;
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT*) override;
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL bSilent) override;
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL* pbSilent) override;
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* pbstrUrl) override;
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) override;
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) override;
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch** ppDisp) override;

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent,
                                     LPCRECT lprcPosRect) override;

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT) override;
    // The engine's window takes its keys from the X server directly; no
    // message of this thread is the page's.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

private:
    explicit EngineBrowser(std::shared_ptr<EngineConnection> engine);
    ~EngineBrowser();

    bool Send(std::string_view verb, std::initializer_list<std::string_view> args = {});
    // While the engine is being admitted or started again, what the view
    // is asked to do is kept and told to the engine when it is in.
    bool IsWaitingForEngine() const;
    // Ends the view in the engine and lets go of the engine.
    void Leave();

    void OnEngineMessage(const engine::Message& message) override;
    void HandleEngineMessage(const engine::Message& message);
    void OnEngineLost() override;
    void OnEngineBack() override;
    // While no page is drawn by a running engine, the view takes no pixels
    // of its own: the window behind it shows, not a blank rectangle.
    void ShowWindowBehind(bool behind);
    void OnNewWindow(const std::string& url);

    // The control's own child window, where the engine's window is shown.
    bool CreateViewWindow(HWND hwndParent, const RECT& rect);
    void DestroyViewWindow();
    static LRESULT CALLBACK ViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HWND hwnd);
    // Passes on a pointer message: the window system holds the pointer for
    // a window that covers the whole screen, so the engine's own window
    // sees no pointer events then, and the view window gets them instead.
    void ForwardMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Tells the engine where the view window is and whether it is seen.
    void SyncPlacement();
    // Tells the host's in-place site that the control went in place or left.
    void TellInPlaceSite(bool active);
    // Asks the host how to present documents and passes that on.
    void SendHostFlags();

    static LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam);
    void Register();
    void Unregister();

    ULONG m_cRef = 1;
    std::shared_ptr<EngineConnection> m_engine;
    long long m_id = 0;
    BrowserEventsPoint m_events{*this};
    IOleClientSite* m_pSite = nullptr;
    HWND m_hwnd = nullptr;
    bool m_silent = false;
    bool m_busy = false;
    bool m_painted = false;
    bool m_trackingLeave = false;
    bool m_windowBehind = false;
    // Windows given an empty region while the window behind shows, each
    // with its own region to give back (null: none).
    std::vector<std::pair<HWND, HRGN>> m_hidden;
    std::string m_locationUrl;  // UTF-8, of the last committed navigation
    std::string m_requestedUrl; // UTF-8, of the last navigation asked for
    // A navigation was asked for while no engine was in; it goes out when
    // one is.
    bool m_navigationKept = false;

    // What the engine was last told.
    bool m_embedded = false;
    bool m_shown = false;
    RECT m_placed = {};
    // Where the top-level window was, on the screen, when last looked at.
    RECT m_rootPlaced = {};
    long long m_hostFlags = -1;
};
