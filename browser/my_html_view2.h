// The game view: the browser view that fills the game window below its band
// and makes the game page look like part of the window.
#pragma once

#include "framework/html_view.h"

class CMyHtmlView2 : public CHtmlView {
    DECLARE_DYNCREATE(CMyHtmlView2)
public:
    CMyHtmlView2();
    ~CMyHtmlView2() override;

    HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo) override;
    void OnNavigateComplete2(LPCSTR strURL) override;
    void OnDocumentComplete(LPCSTR strURL) override;

protected:
    BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()
};
