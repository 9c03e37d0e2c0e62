#include "launcher_dlg.h"

#include "browser/my_html_view.h"
#include "controls/drag_anywhere.h"
#include "controls/frameless_window.h"
#include "controls/window_messages.h"
#include "framework/command_ids.h"
#include "game/game_view_dlg.h"
#include "launcher/desktop_shortcut.h"
#include "launcher/window_shape.h"
#include "operator_hosts.h"
#include "res/resource.h"

#include <algorithm>

namespace {

// The operator's server list, the launcher's start page.
constexpr char kPortalUrl[] = TK_PORTAL_URL;
// The shell's link object takes a good part of a second to make the
// shortcut, and the process the platform starts to register it competes
// with the page engine's start: it is made once the portal shows its page,
// just after that page is painted, or this long after the skin's first
// paint when the portal does not load.
constexpr UINT_PTR kShortcutTimerId = 1;
constexpr UINT kShortcutDelayMs = 50;
constexpr UINT kShortcutFallbackMs = 5000;

} // namespace

BEGIN_MESSAGE_MAP(CLauncherDlg, CDialogEx)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_LAUNCHER_CLOSE, &CLauncherDlg::OnBnClickedClose)
ON_BN_CLICKED(IDC_LAUNCHER_MIN, &CLauncherDlg::OnBnClickedMinimize)
ON_MESSAGE(WM_RETURN_TO_LAUNCHER, &CLauncherDlg::OnReturnToLauncher)
ON_MESSAGE(WM_GETMINMAXINFO, &CLauncherDlg::OnGetMinMaxInfo)
ON_MESSAGE(WM_TIMER, &CLauncherDlg::OnTimer)
ON_WM_DESTROY()
ON_MESSAGE(WM_ENDSESSION, &CLauncherDlg::OnEndSession)
END_MESSAGE_MAP()

CLauncherDlg::CLauncherDlg(CWnd*) : CDialogEx(IDD_LAUNCHER, nullptr) {
    m_hIcon = LoadWindowIcon(IDI_APP);
    m_pPortalView = new CMyHtmlView;
    m_pGameDlg = nullptr;
}

CLauncherDlg::~CLauncherDlg() {
    m_bmpBackground.DeleteObject();
}

BOOL CLauncherDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    SetWindowIcons(*this, m_hIcon);

    RemoveCaption();
    SetWindowText(kTitleText);

    m_bmpBackground.LoadBitmap(IDB_LAUNCHER_BG);
    ApplyOutline();
    SetUpSkinButton(m_btnMin, IDC_LAUNCHER_MIN, IDI_LAUNCHER_MIN, CRect(1108, 254, 1139, 283));
    SetUpSkinButton(m_btnClose, IDC_LAUNCHER_CLOSE, IDI_LAUNCHER_CLOSE,
                    CRect(1143, 256, 1187, 297));
    CreatePortalView();
    m_bShortcutPending = true;
    m_pGameDlg = new CGameViewDlg;
    return TRUE;
}

void CLauncherDlg::CreatePortalView() {
    m_pPortalView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                          AFX_IDW_PANE_FIRST, nullptr);
    // Hidden until the portal has completed a page: the skin shows meanwhile.
    m_pPortalView->SetWindowPos(&wndTop, 557, 334, 590, 408, SWP_HIDEWINDOW);
    m_pPortalView->m_pLauncher = this;
    NavigateToPortal();
}

void CLauncherDlg::NavigateToPortal() {
    m_pPortalView->NavigatePortal(kPortalUrl);
}

void CLauncherDlg::ApplyOutline() {
    CBitmap mask;
    // Without its mask the window simply stays rectangular.
    if (!mask.LoadBitmap(IDB_LAUNCHER_MASK))
        return;
    CRgn region;
    RegionFromMaskBitmap(mask, region);
    // The window system owns the region from here on.
    SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
    mask.DeleteObject();
}

void CLauncherDlg::SetUpSkinButton(CSkinButton& button, UINT nControlId, UINT nIconId,
                                   const CRect& place) {
    button.SubclassDlgItem(nControlId, this);
    button.SetIcons(LoadIconImage(nIconId), nullptr);
    button.FitToImage();
    button.EnableTransparentDrawing();
    button.EnableHoverBorder(FALSE);
    // The skin fixes the place and size, whatever size the icon recorded.
    ::SetWindowPos(::GetDlgItem(m_hWnd, static_cast<int>(nControlId)), HWND_TOP, place.left,
                   place.top, place.Width(), place.Height(), SWP_SHOWWINDOW);
}

void CLauncherDlg::RemoveCaption() {
    TakeOffCaption(*this);
    // Window and client coordinates must coincide for the skin and the
    // outline to line up, so the frame is recomputed now. The window takes
    // the skin's size: the template's size in dialog units is larger than
    // many screens, and a window that covers the whole screen is taken for
    // a full-screen one that the player can no longer drag.
    const CSize skin = SkinSize();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, skin.cx, skin.cy,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                       (skin.cx > 0 && skin.cy > 0 ? 0 : SWP_NOSIZE));
}

CSize CLauncherDlg::SkinSize() const {
    // Read from the bitmap's header, before the skin itself is loaded.
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDB_LAUNCHER_BG), RT_BITMAP);
    const HGLOBAL data = resource ? LoadResource(module, resource) : nullptr;
    const auto* header = data ? static_cast<const BITMAPINFOHEADER*>(LockResource(data)) : nullptr;
    if (!header || SizeofResource(module, resource) < sizeof(BITMAPINFOHEADER))
        return CSize(0, 0);
    return CSize(header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight);
}

LRESULT CLauncherDlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam) {
    // A window with neither the popup nor the child style is kept to the
    // screen's size plus a frame; on a small screen that would cut off the
    // bottom of the skin, which the player sees once the window is dragged.
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    const CSize skin = SkinSize();
    info->ptMaxTrackSize.x = std::max<LONG>(info->ptMaxTrackSize.x, skin.cx);
    info->ptMaxTrackSize.y = std::max<LONG>(info->ptMaxTrackSize.y, skin.cy);
    return 0;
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
    if (m_bShortcutPending && !m_bShortcutTimed) {
        m_bShortcutTimed = true;
        ::SetTimer(m_hWnd, kShortcutTimerId, kShortcutFallbackMs, nullptr);
    }
    if (IsIconic())
        PaintMinimizedIcon(*this, m_hIcon);
    else
        PaintSkin();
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

LRESULT CLauncherDlg::OnTimer(WPARAM nIDEvent, LPARAM) {
    if (nIDEvent == kShortcutTimerId)
        MakePendingShortcut();
    return 0;
}

void CLauncherDlg::MakePendingShortcut() {
    ::KillTimer(m_hWnd, kShortcutTimerId);
    if (!m_bShortcutPending)
        return;
    m_bShortcutPending = false;
    CreateDesktopShortcut();
}

void CLauncherDlg::OnDestroy() {
    // A player who closes the launcher before the shortcut's time still
    // gets it: every start writes one.
    MakePendingShortcut();
    Default();
}

HCURSOR CLauncherDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

LRESULT CLauncherDlg::OnNcHitTest(CPoint) {
    return DragAnywhereHitTest(*this);
}

LRESULT CLauncherDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    DragAnywhereMouseMessage(*this, message);
    return CDialogEx::WindowProc(message, wParam, lParam);
}

void CLauncherDlg::OnBnClickedMinimize() {
    ShowWindow(SW_SHOWMINIMIZED);
}

LRESULT CLauncherDlg::OnEndSession(WPARAM bEnding, LPARAM) {
    // The desktop session ends: the program ends with it, at once and
    // without asking, as if the player had closed the launcher, so that the
    // page engine lets go of its profile before the system ends what is left.
    if (!bEnding || !m_hWnd)
        return 0;
    EndDialog(IDCANCEL);
    ReleaseViews();
    return 0;
}

void CLauncherDlg::OnBnClickedClose() {
    OnOK();
    ReleaseViews();
}

void CLauncherDlg::ReleaseViews() {
    if (m_pPortalView) {
        delete m_pPortalView;
        m_pPortalView = nullptr;
    }
    // A game window still open (the session ends during a game) goes with
    // its object, unasked.
    if (m_pGameDlg) {
        delete m_pGameDlg;
        m_pGameDlg = nullptr;
    }
}

void CLauncherDlg::OnPortalShown() {
    // The same timer, due now: the shortcut follows the page's paint.
    if (m_bShortcutPending)
        ::SetTimer(m_hWnd, kShortcutTimerId, kShortcutDelayMs, nullptr);
}

int CLauncherDlg::OpenGameWindow(CString strUrl) {
    // The portal's browser is stopped at a hand-off, yet a late event could
    // still ask for a second game window: the one open keeps its page.
    if (m_pGameDlg->GetSafeHwnd())
        return 0;
    m_pGameDlg->m_strGameUrl = strUrl;
    m_pGameDlg->m_pLauncher = this;
    // Owned by the launcher, not its child: the game window stays up and
    // keeps a taskbar button of its own while the launcher is hidden.
    m_pGameDlg->Create(IDD_GAMEVIEW, this);
    m_pGameDlg->ShowWindow(SW_SHOWNORMAL);
    ShowWindow(SW_HIDE);
    return 0;
}

LRESULT CLauncherDlg::OnReturnToLauncher(WPARAM, LPARAM) {
    // Sent from inside the game window's own handling: everything, the
    // deletion of that window's object included, is done before the send
    // returns, and the sender touches nothing of itself afterwards.
    NavigateToPortal();
    m_pGameDlg->ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOWNORMAL);
    delete m_pGameDlg;
    m_pGameDlg = nullptr;
    m_pGameDlg = new CGameViewDlg;
    return 0;
}
