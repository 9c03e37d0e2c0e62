// The launcher window: a frameless skinned dialog whose modal loop carries
// the whole run of the program.
#pragma once

#include "framework/dialog_ex.h"
#include "framework/gdi.h"

class CLauncherDlg : public CDialogEx {
public:
    explicit CLauncherDlg(CWnd* pParent = nullptr);
    ~CLauncherDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    LRESULT OnNcHitTest(CPoint point);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnBnClickedClose();
    void OnBnClickedMinimize();

    HICON m_hIcon;
    CBitmap m_bmpBackground;

    DECLARE_MESSAGE_MAP()

private:
    void RemoveCaption();
    void PaintMinimized();
    void PaintSkin();
};
