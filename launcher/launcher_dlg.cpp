#include "launcher_dlg.h"

#include "app/window_messages.h"
#include "launcher/drag_anywhere.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CLauncherDlg, CDialogEx)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_LAUNCHER_CLOSE, &CLauncherDlg::OnBnClickedClose)
ON_BN_CLICKED(IDC_LAUNCHER_MIN, &CLauncherDlg::OnBnClickedMinimize)
END_MESSAGE_MAP()

CLauncherDlg::CLauncherDlg(CWnd*) : CDialogEx(IDD_LAUNCHER, nullptr) {
    m_hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP),
                                            IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

CLauncherDlg::~CLauncherDlg() {
    m_bmpBackground.DeleteObject();
}

BOOL CLauncherDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    RemoveCaption();
    SetWindowText(kTitleText);

    m_bmpBackground.LoadBitmap(IDB_LAUNCHER_BG);
    return TRUE;
}

void CLauncherDlg::RemoveCaption() {
    const LONG style = GetWindowLongA(m_hWnd, GWL_STYLE);
    SetWindowLongA(m_hWnd, GWL_STYLE, style & ~WS_CAPTION);
    // A system menu and a minimise box without a caption to draw them: the
    // taskbar and Alt+Space still offer minimise and close.
    ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX, 0);
    // Window and client coordinates must coincide for the skin and the
    // outline to line up, so the frame is recomputed now.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CLauncherDlg::OnOK() {
    CDialogEx::OnOK();
}

BOOL CLauncherDlg::PreTranslateMessage(MSG* pMsg) {
    // Enter and Escape must neither end the launcher nor press a button:
    // they go on to the focused window as ordinary keys.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN))
        return FALSE;
    return CDialogEx::PreTranslateMessage(pMsg);
}

void CLauncherDlg::OnPaint() {
    if (IsIconic())
        PaintMinimized();
    else
        PaintSkin();
}

void CLauncherDlg::PaintMinimized() {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

void CLauncherDlg::PaintSkin() {
    CPaintDC dc(this);
    if (!m_bmpBackground.GetSafeHandle())
        return;
    CDC memDC;
    memDC.CreateCompatibleDC(&dc);
    BITMAP bm = {};
    m_bmpBackground.GetBitmap(&bm);
    CGdiObject* pOld = memDC.SelectObject(&m_bmpBackground);
    dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOld);
}

HCURSOR CLauncherDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

LRESULT CLauncherDlg::OnNcHitTest(CPoint point) {
    return DragWindowFromHitTest(*this, point);
}

BOOL CLauncherDlg::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CLauncherDlg::OnBnClickedMinimize() {
    ShowWindow(SW_SHOWMINIMIZED);
}

void CLauncherDlg::OnBnClickedClose() {
    OnOK();
}
