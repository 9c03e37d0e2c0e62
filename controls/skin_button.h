// An owner-drawn push button that shows an icon over a snapshot of its
// parent's background, so that the window's skin shows around the icon.
#pragma once

#include "framework/button.h"
#include "framework/gdi.h"

class CSkinButton : public CButton {
    DECLARE_DYNAMIC(CSkinButton)
public:
    enum ButtonColor {
        ColorHotBack,
        ColorHotText,
        ColorNormalBack,
        ColorNormalText,
        ColorFocusBack,
        ColorFocusText,
        ColorCount
    };

    // An icon the button owns, with the size it was recorded at.
    struct ButtonIcon {
        HICON hIcon;
        DWORD width;
        DWORD height;
    };

    CSkinButton();
    ~CSkinButton() override;

    // Takes ownership of both icons, destroying those it does not keep; 0 on
    // success, 1 when an icon's information cannot be read (the button is
    // then left without icons).
    DWORD SetIcons(HICON hHot, HICON hNormal);
    void FitToImage();
    void EnableTransparentDrawing();
    void EnableHoverBorder(BOOL bAllow);
    void SetPointerCursor(UINT nResourceId);
    void SetFlatStyle(BOOL bFlat);
    void BrightenColor();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void PreSubclassWindow() override;

    virtual DWORD PaintBackground(CDC* pDC, CRect* pRect);
    virtual DWORD PaintBorder(CDC* pDC, CRect* pRect);
    virtual void PaintIcon(CDC* pDC, const RECT* pItemRect, BOOL bPressed, BOOL bDisabled);
    void PaintParentBackground(CDC* pDC);
    void PlaceImage(const RECT* pItemRect, BOOL bPressed, DWORD width, DWORD height,
                    CRect* pImageRect);

    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnKillFocus(CWnd* pNewWnd);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnSysColorChange();
    BOOL OnReflectedClick();
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    void OnEnable(BOOL bEnable);
    void OnCancelMode();
    UINT OnGetDlgCode();
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    LRESULT OnButtonSetStyle(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonSetCheck(WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonGetCheck(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

    CPoint m_ptPressShift;
    BOOL m_bFlatLook;
    BOOL m_bHot;
    BOOL m_bParentBackground;
    BOOL m_bDown;
    BOOL m_bHasFocus;
    BOOL m_bGrayed;
    BOOL m_bDefaultButton;
    BOOL m_bHotBorder;
    COLORREF m_colors[ColorCount];
    HCURSOR m_hPointer;
    CDC m_dcSnapshot;
    CBitmap m_bmpSnapshot;
    CGdiObject* m_pOldSnapshotBitmap;
    ButtonIcon m_icons[2];

private:
    void ReadSystemColors();
    void DestroyIcons();
    // Records an icon's size from its hotspot; FALSE when unreadable.
    static BOOL RecordIcon(HICON hIcon, ButtonIcon* pRecord);
    void LeaveHotState();
    void DropSnapshot();
    // Whether the parent's pixels at `place` (its client coordinates) are
    // what it painted, not yet to be painted.
    static bool ParentHasPainted(HWND hParent, const CRect& place);
};
