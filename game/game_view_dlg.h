// The game window: a frameless window with a painted top band, a logo strip,
// link, menu and title buttons, and the game page below the band.
#pragma once

#include "controls/skin_button.h"
#include "framework/dialog_ex.h"
#include "framework/gdi.h"

#include <shellapi.h>

class CLauncherDlg;
class CMyHtmlView2;

class CGameViewDlg : public CDialogEx {
    DECLARE_DYNAMIC(CGameViewDlg)
public:
    CGameViewDlg();
    ~CGameViewDlg() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CSkinButton m_btnLogo;
    CSkinButton m_btnExit;
    CSkinButton m_btnMinimize;
    CSkinButton m_btnMaxRestore;
    CSkinButton m_btnToTray;
    CSkinButton m_btnHome;
    CSkinButton m_btnPay;
    CSkinButton m_btnForum;
    CSkinButton m_btnService;
    CSkinButton m_btnMenu;
    // The tray icon record, filled each time the window goes to the tray.
    NOTIFYICONDATAA m_nid;
    int m_nNormalWidth = 0;
    int m_nNormalHeight = 0;
    HICON m_hIcon = nullptr;
    // Set by the launcher before the window is created; not owned.
    CLauncherDlg* m_pLauncher = nullptr;
    // The game page; owned.
    CMyHtmlView2* m_pGameView = nullptr;
    // Set by the launcher before the window is created.
    CString m_strGameUrl;
    CBitmap m_bmpBand;
    int m_nBandHeight = 0;

protected:
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
