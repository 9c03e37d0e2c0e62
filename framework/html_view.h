// A child window that hosts a web-browser control in place and turns its
// events into virtual callbacks with narrow texts of the system's code page.
#pragma once

#include "event_sink_map.h"
#include "wnd.h"

#include <exdisp.h>
#include <mshtmhst.h>

#include <string>

class BrowserSite;
class BrowserEventSink;

// How a view makes the control object it hosts. Any object that speaks the
// control's interfaces (IOleObject, IOleInPlaceObject,
// IOleInPlaceActiveObject, IWebBrowser2, IConnectionPointContainer) will do.
using BrowserControlFactory = HRESULT (*)(IUnknown** ppControl);

// Views created from now on make their control with `factory`; null brings
// back the default, the platform's web-browser control. Returns the factory
// it replaces.
BrowserControlFactory SetBrowserControlFactory(BrowserControlFactory factory);

// The platform's own web-browser control, whatever runs the program.
HRESULT CreatePlatformBrowserControl(IUnknown** ppControl);

// What empties the caches that the factory's controls keep beyond the
// platform's URL cache (cookies stay). Whoever sets the factory sets the
// purge that goes with it; null, the default, is nothing to purge, as for
// the platform's control. Returns the purge it replaces.
using BrowserCachePurge = void (*)();
BrowserCachePurge SetBrowserCachePurge(BrowserCachePurge purge);

// Runs the purge set, if any; returns once it is done.
void PurgeBrowserControlCaches();

class CHtmlView : public CWnd {
    DECLARE_DYNCREATE(CHtmlView)
public:
    CHtmlView();
    ~CHtmlView() override;

    // Creates the window and the control inside it; FALSE when the control
    // could not be made or hosted (the window then stays, empty).
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* pParent,
                UINT id, CCreateContext* pContext = nullptr) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void Navigate2(LPCSTR url, DWORD flags = 0, LPCSTR targetFrameName = nullptr,
                   LPCSTR headers = nullptr, LPVOID postData = nullptr, DWORD postDataLen = 0);
    void Stop();
    void Refresh();
    // Has the control carry out one of its commands.
    void ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut);
    // The document shown, AddRef'd for the caller, or null.
    IDispatch* GetHtmlDocument() const;
    IWebBrowser2* GetBrowser() const { return m_pBrowserApp; }
    // Lets the page take the whole screen, or refuses it (as a new view
    // does); the view then hears OnFullScreen. Only a control that knows
    // the view host's commands hears it.
    void AllowPageFullScreen(bool allowed);
    // The view is put away until it is navigated or refreshed again: the
    // control may let go of its page meanwhile. It fires no event for it.
    void ReleasePage();

    // Callbacks of the control, with its texts in the system's code page.
    virtual void OnNavigateComplete2(LPCSTR strURL);
    virtual void OnDocumentComplete(LPCSTR strURL);
    virtual void OnStatusTextChange(LPCSTR strText);
    // The page took the whole screen (TRUE) or gave it back.
    virtual void OnFullScreen(BOOL bFullScreen);
    // The control asks how to present documents; E_NOTIMPL keeps its own way.
    virtual HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo);

protected:
    // A view lives as long as its window unless its owner deletes it first.
    void PostNcDestroy() override;
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);

    static const eventsink::Map* GetThisEventSinkMap();
    virtual const eventsink::Map* GetEventSinkMap() const;
    DECLARE_MESSAGE_MAP()

    IWebBrowser2* m_pBrowserApp = nullptr;

private:
    friend class BrowserEventSink;
    // Runs the event-sink map entry for an event of the control, if any.
    HRESULT OnBrowserEvent(DISPID dispid, DISPPARAMS* params);

    // Entries of this class's own event-sink map.
    void NavigateComplete2(IDispatch* pDisp, LPCSTR url);
    void DocumentComplete(IDispatch* pDisp, LPCSTR url);
    void StatusTextChange(LPCSTR text);
    void FullScreen(BOOL full);

    // One of the view host's commands (view_commands.h), where the control
    // knows them.
    void ExecViewHostCommand(DWORD nCmdID, VARIANT* pvaIn);
    BOOL CreateControl();
    void ConnectEvents(IUnknown* pControl);
    // Undoes CreateControl so that nothing of the view keeps the control alive
    // and nothing of the control reaches the view any more.
    void ReleaseControl();

    IOleObject* m_pOleObject = nullptr;
    IOleInPlaceObject* m_pInPlaceObject = nullptr;
    IOleInPlaceActiveObject* m_pInPlaceActiveObject = nullptr;
    IConnectionPoint* m_pConnectionPoint = nullptr;
    DWORD m_dwEventCookie = 0;
    BrowserSite* m_pSite = nullptr;
    BrowserEventSink* m_pEventSink = nullptr;
};
