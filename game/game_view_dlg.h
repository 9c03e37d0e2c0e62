// The game window: a frameless window with a painted top band, a logo strip,
// link, menu and title buttons, and the game page below the band.
#pragma once

#include "controls/skin_button.h"
#include "framework/dialog_ex.h"
#include "framework/gdi.h"
#include "game/full_screen_place.h"
#include "game/tray_icon.h"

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
    // The icon that stands in for the window in the tray.
    CTrayIcon m_trayIcon;
    // Its record, filled each time the window goes to the tray.
    NOTIFYICONDATAA& m_nid = m_trayIcon.m_nid;
    int m_nNormalWidth = 0;
    int m_nNormalHeight = 0;
    HICON m_hIcon = nullptr;
    // The window that gets the player back when the game is left (the
    // launcher); set before the window is created; not owned.
    CWnd* m_pLauncher = nullptr;
    // The game page; owned.
    CMyHtmlView2* m_pGameView = nullptr;
    // Set by the launcher before the window is created.
    CString m_strGameUrl;
    CBitmap m_bmpBand;
    int m_nBandHeight = 0;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The dialog manager's default and cancel commands would end the dialog
    // and leave the player with neither window; the window only ever goes
    // away through the exit confirmation.
    void OnOK() override {}
    void OnCancel() override {}

    void OnSize(UINT nType, int cx, int cy);
    void OnClose();
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    LRESULT OnNcHitTest(CPoint point);
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnBnClickedMinimize();
    void OnBnClickedMaxRestore();
    void OnBnClickedExit();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    // The page took the whole screen, or gave it back.
    LRESULT OnPageFullScreen(WPARAM wParam, LPARAM lParam);
    void OnBnClickedToTray();
    void OnBnClickedPay();
    void OnBnClickedHome();
    void OnBnClickedForum();
    void OnBnClickedService();
    void OnBnClickedMenu();

    DECLARE_MESSAGE_MAP()

private:
    enum class Face { Maximize, Restore };

    void RemoveFrame();
    void CreateGameView(const CRect& client);
    void SetUpAnchoredButtons(int rightEdge);
    void SetUpLogo();
    void PlaceInitially();
    void LayOutControls();
    void PaintBand();
    void ShowFace(Face face);
    void ShowTrayMenu();
    void RestoreFromTray();
    // Asks the player; on yes hands the player back to the launcher, which
    // deletes this object before the call returns.
    void ConfirmExit();
    // Opens `url` in the user's default browser, beside the game.
    void OpenLink(const char* url);
    void ReloadPage();
    void ClearCache();
    // The band's buttons and logo, shown or hidden.
    void ShowBandControls(bool show);

    // Where the window was while the page has the whole screen.
    CFullScreenPlace m_fullScreen;
};
