// A web-browser control whose pages are drawn by an out-of-process page
// engine: under Wine, where the platform's control has no HTML engine, a
// native program beside the executable renders into the control's place.
// It speaks the interfaces a view hosts (IOleObject, the in-place
// interfaces, IWebBrowser2, DWebBrowserEvents2 through a connection point,
// and the document object model a view styles) and turns them into lines on
// the engine's channel, and the engine's lines into events.
#pragma once

#include "engine_focus_hook.h"
#include "engine_view_events.h"
#include "engine_view_window.h"
#include "engine_window_behind.h"
#include "engine-control/channel/engine_connection.h"
#include "framework/browser_events_point.h"
#include "framework/com_defaults.h"

#include <windows.h>

#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>

#include <memory>
#include <string>

class EngineBrowser final : public WebBrowser2Defaults,
                            public OleObjectDefaults,
                            public OleInPlaceObjectDefaults,
                            public OleInPlaceActiveObjectDefaults,
                            public ConnectionPointContainerDefaults,
                            public IOleCommandTarget,
                            private EngineConnection::View,
                            private EngineViewEvents,
                            private EngineViewWindow::Owner,
                            private EngineKeyboardHolder {
public:
    // Gives a control drawn by the program's engine, started from `program`
    // unless one runs, with one reference, or fails with the reason in
    // `error`.
    static HRESULT Create(const std::wstring& program, IUnknown** ppControl, std::string& error);

    unsigned long EngineProcessId() const;
    // The view's id on the engine's channel.
    long long ViewId() const { return m_id; }
    // Whether the engine has drawn a page in the view, since it last started.
    bool HasPainted() const { return m_painted; }
    // How many loads the engine has drawn the first paint of in the view.
    unsigned long PagesPainted() const { return m_pagesPainted; }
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
    // Whether the page has the whole screen.
    HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL* pbFullScreen) override;
    // Pausing and resuming the page's media only: the engine mutes the page
    // while it is paused, which it leaves to run as it would.
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID cmdID, OLECMDEXECOPT, VARIANT* pvaIn,
                                     VARIANT*) override;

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

    // IOleCommandTarget: the view host's commands (framework/view_commands.h)
    HRESULT STDMETHODCALLTYPE QueryStatus(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[],
                                          OLECMDTEXT* pCmdText) override;
    HRESULT STDMETHODCALLTYPE Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt,
                                   VARIANT* pvaIn, VARIANT* pvaOut) override;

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
    // The host put the view away: the engine lets go of its page until the
    // next navigation or refresh.
    HRESULT ReleasePage();

    void OnEngineMessage(const engine::Message& message) override;
    void OnEngineLost() override;
    void OnEngineBack() override;

    void OnCommitted(const std::string& url, const std::string& serial) override;
    void OnFinished(const std::string& url) override;
    void OnFrameCommitted(const std::string& url, const std::string& serial) override;
    void OnFrameFinished(const std::string& url) override;
    void OnNotShown(const std::string& url, bool page) override;
    void OnHover(const std::string& link) override;
    void OnNewWindow(const std::string& url) override;
    void OnFailed(const std::string& url, const std::string& reason) override;
    void OnPainted() override;
    void OnFullScreen(bool full) override;

    // While no page is drawn by a running engine, the window behind the
    // view shows.
    void ShowWindowBehind(bool behind);
    bool CreateViewWindow(HWND hwndParent, const RECT& rect);
    void DestroyViewWindow();
    bool IsPageDrawn() const override { return m_painted; }
    void OnViewMoved() override { SyncPlacement(); }
    void OnViewPointer(const EnginePointerEvent& event) override;
    // Tells the engine where the view window is and whether it is seen.
    void SyncPlacement();
    // The view's lines to the engine, for the view window.
    EngineViewWindow::Send Sender();
    // Tells the host's in-place site that the control went in place or left.
    void TellInPlaceSite(bool active);
    // Asks the host how to present documents and passes that on.
    void SendHostFlags();

    HWND KeyboardViewWindow() const override { return m_view.Handle(); }
    void GiveBackKeyboard() override { Send("blur"); }
    void KeepKeyboard() override { Send("refocus"); }

    // What the events of the page's frames name as their browser: not the
    // control itself, as on the platform, so that hosts tell them apart.
    class FrameBrowser final : public WebBrowser2Defaults {
    public:
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        // Lives as long as the control that holds it.
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    };

    ULONG m_cRef = 1;
    FrameBrowser m_frame;
    std::shared_ptr<EngineConnection> m_engine;
    long long m_id = 0;
    BrowserEventsPoint m_events{*this};
    IOleClientSite* m_pSite = nullptr;
    EngineViewWindow m_view{*this};
    EngineWindowBehind m_behind;
    bool m_silent = false;
    bool m_muted = false;
    bool m_busy = false;
    bool m_painted = false;
    unsigned long m_pagesPainted = 0;
    bool m_windowBehind = false;
    std::string m_locationUrl;  // UTF-8, of the last committed navigation
    std::string m_requestedUrl; // UTF-8, of the last navigation asked for
    // A navigation was asked for while no engine was in; it goes out when
    // one is.
    bool m_navigationKept = false;
    // The host's presentation flags the engine was last told.
    long long m_hostFlags = -1;
    // The page was let go of, and no navigation or refresh asked since.
    bool m_released = false;
    // The host lets the page take the whole screen, and the page has it.
    bool m_fullScreenAllowed = false;
    bool m_fullScreen = false;
};
