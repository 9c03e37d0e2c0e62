// The portal view: the browser view in the launcher's skin that shows the
// operator's server list, and hands the server the player picks to the
// launcher.
#pragma once

#include "framework/cstring.h"
#include "framework/html_view.h"

class CLauncherDlg;

class CMyHtmlView : public CHtmlView {
    DECLARE_DYNCREATE(CMyHtmlView)
public:
    CMyHtmlView();
    ~CMyHtmlView() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnNavigateComplete2(LPCSTR strURL) override;
    void OnStatusTextChange(LPCSTR strText) override;

    // The launcher that receives the server the player picks; not owned.
    CLauncherDlg* m_pLauncher = nullptr;
    // The last non-empty status text: for a link that opens a new window it
    // is the only place the server's address shows up.
    CString m_strLastStatusText;

protected:
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnNewWindow3(IDispatch** ppDisp, BOOL* Cancel, unsigned long dwFlags,
                      LPCSTR bstrUrlContext, LPCSTR bstrUrl);

    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()
};
