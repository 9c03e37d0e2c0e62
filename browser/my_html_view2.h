// The game view: the browser view that fills the game window below its band
// and makes the game page look like part of the window.
#pragma once

#include "controls/no_background_erase.h"
#include "framework/html_view.h"

class CMyHtmlView2 : public CHtmlView, public CNoBackgroundErase {
    DECLARE_DYNCREATE(CMyHtmlView2)
public:
    CMyHtmlView2();
    ~CMyHtmlView2() override;

    HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo) override;
    void OnNavigateComplete2(LPCSTR strURL) override;
    void OnDocumentComplete(LPCSTR strURL) override;
    // The window holding the view follows the page onto the whole screen.
    void OnFullScreen(BOOL bFullScreen) override;

    // Loads the page again: the one shown or, while the view says that its
    // server does not answer, the server's own.
    void RefreshPage();

protected:
    void OnNavigateError(IDispatch* pDisp, LPCSTR strURL, LPCSTR strFrame, long nStatusCode,
                         BOOL* Cancel);
    LRESULT OnTimer(WPARAM nIDEvent, LPARAM);

    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()

private:
    bool IsTopLevel(IDispatch* pDisp) const;
    void ShowUnreachable();
    void WriteUnreachable();
    void TryServerAgain();

    // The page whose server did not answer, tried again until it does;
    // empty while the view shows a page of its own.
    CString m_strUnreachableUrl;
    unsigned m_nTries = 0;
    // The empty document to write the notice into is on its way, and the
    // notice is written.
    bool m_bNoticeLoading = false;
    bool m_bNoticeShown = false;
};
