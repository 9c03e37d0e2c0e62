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

protected:
    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()
};
