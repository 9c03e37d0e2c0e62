// The launcher window: a frameless skinned dialog whose modal loop carries
// the whole run of the program.
#pragma once

#include "browser/portal_owner.h"
#include "controls/no_background_erase.h"
#include "controls/skin_button.h"
#include "framework/dialog_ex.h"
#include "framework/gdi.h"

class CGameViewDlg;
class CMyHtmlView;

class CLauncherDlg : public CDialogEx, public CPortalOwner, public CNoBackgroundErase {
public:
    explicit CLauncherDlg(CWnd* pParent = nullptr);
    ~CLauncherDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The portal view hands over the server the player picked: the game
    // window opens on `strUrl` and the launcher steps aside. Returns 0.
    int OpenGameWindow(CString strUrl) override;
    // The portal view shows a page: the program's start is over.
    void OnPortalShown() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    LRESULT OnNcHitTest(CPoint point);
    void OnBnClickedClose();
    void OnBnClickedMinimize();
    LRESULT OnReturnToLauncher(WPARAM wParam, LPARAM lParam);

    HICON m_hIcon;
    // Destroyed in reverse order: the close button first.
    CSkinButton m_btnMin;
    CSkinButton m_btnClose;
    // The portal page; owned, deleted by the close button (or by itself
    // when its window goes down with this one).
    CMyHtmlView* m_pPortalView;
    // The game window of the current or next visit; owned. Replaced by a
    // fresh object on every return so that no visit inherits from the last.
    CGameViewDlg* m_pGameDlg;
    CBitmap m_bmpBackground;

    DECLARE_MESSAGE_MAP()

private:
    void RemoveCaption();
    CSize SkinSize() const;
    LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
    void PaintSkin();
    void ApplyOutline();
    void CreatePortalView();
    void NavigateToPortal();
    void SetUpSkinButton(CSkinButton& button, UINT nControlId, UINT nIconId, const CRect& place);
    LRESULT OnTimer(WPARAM nIDEvent, LPARAM);
    void MakePendingShortcut();
    void OnDestroy();
    LRESULT OnEndSession(WPARAM bEnding, LPARAM);
    // Deletes the portal view and the game window object.
    void ReleaseViews();

    // The desktop shortcut is made once, after the start (see OnPortalShown);
    // its timer runs from the skin's first paint.
    bool m_bShortcutPending = false;
    bool m_bShortcutTimed = false;
};
