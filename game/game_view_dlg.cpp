#include "game_view_dlg.h"

#include "res/resource.h"

IMPLEMENT_DYNAMIC(CGameViewDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CGameViewDlg, CDialogEx)
END_MESSAGE_MAP()

CGameViewDlg::CGameViewDlg() : CDialogEx(IDD_GAMEVIEW, nullptr), m_nid() {
    m_hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP));
}

CGameViewDlg::~CGameViewDlg() = default;

BOOL CGameViewDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    return TRUE;
}

BOOL CGameViewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    CWnd::OnCommand(wParam, lParam);
    return TRUE;
}

BOOL CGameViewDlg::PreTranslateMessage(MSG* pMsg) {
    return CDialogEx::PreTranslateMessage(pMsg);
}
