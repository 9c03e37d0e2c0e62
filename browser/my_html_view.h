// The portal view: the browser view in the launcher's skin that shows the
// operator's server list.
#pragma once

#include "framework/html_view.h"

class CLauncherDlg;

class CMyHtmlView : public CHtmlView {
    DECLARE_DYNCREATE(CMyHtmlView)
public:
    CMyHtmlView();
    ~CMyHtmlView() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnNavigateComplete2(LPCSTR strURL) override;

    // The launcher that receives the server the player picks; not owned.
    CLauncherDlg* m_pLauncher = nullptr;

protected:
    BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
