#include "game_view_dlg.h"

#include "browser/clear_browser_cache.h"
#include "browser/my_html_view2.h"
#include "controls/drag_anywhere.h"
#include "controls/frameless_window.h"
#include "controls/text_menu.h"
#include "controls/window_messages.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "game/game_layout.h"
#include "game/link_opener.h"
#include "operator_hosts.h"
#include "res/resource.h"

#include <string>

IMPLEMENT_DYNAMIC(CGameViewDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CGameViewDlg, CDialogEx)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_LBUTTONDBLCLK()
ON_WM_NCHITTEST()
ON_WM_SYSCOMMAND()
ON_BN_CLICKED(IDC_BTN_MINIMIZE, &CGameViewDlg::OnBnClickedMinimize)
ON_BN_CLICKED(IDC_BTN_MAXRESTORE, &CGameViewDlg::OnBnClickedMaxRestore)
ON_BN_CLICKED(IDC_BTN_EXIT, &CGameViewDlg::OnBnClickedExit)
ON_MESSAGE(WM_TRAY_NOTIFY, &CGameViewDlg::OnTrayNotify)
ON_MESSAGE(WM_PAGE_FULL_SCREEN, &CGameViewDlg::OnPageFullScreen)
ON_MESSAGE(WM_TIMER, &CGameViewDlg::OnTimer)
ON_BN_CLICKED(IDC_BTN_TOTRAY, &CGameViewDlg::OnBnClickedToTray)
ON_BN_CLICKED(IDC_BTN_PAY, &CGameViewDlg::OnBnClickedPay)
ON_BN_CLICKED(IDC_BTN_HOME, &CGameViewDlg::OnBnClickedHome)
ON_BN_CLICKED(IDC_BTN_FORUM, &CGameViewDlg::OnBnClickedForum)
ON_BN_CLICKED(IDC_BTN_SERVICE, &CGameViewDlg::OnBnClickedService)
ON_BN_CLICKED(IDC_BTN_MENU, &CGameViewDlg::OnBnClickedMenu)
END_MESSAGE_MAP()

namespace {

// The system's own texts, in code page 936.
constexpr char kExitQuestion[] = "\xd5\xfd\xd4\xda\xd3\xce\xcf\xb7\xd6\xd0\xa3\xac\xc8\xb7\xc8\xcf"
                                 "\xcd\xcb\xb3\xf6\xa3\xbf"; // 正在游戏中，确认退出？
constexpr char kNoticeCaption[] = "\xcc\xe1\xca\xbe";        // 提示
constexpr char kTrayRestoreText[] = "\xbb\xb9\xd4\xad";      // 还原
constexpr char kTrayExitText[] = "\xcd\xcb\xb3\xf6";         // 退出
constexpr char kPageRefreshText[] = "\xcb\xa2\xd0\xc2";      // 刷新
constexpr char kPageClearCacheText[] = "\xc7\xe5\xc0\xed\xbb\xba\xb4\xe6"; // 清理缓存
constexpr char kCacheClearedText[] =
    "\xbb\xba\xb4\xe6\xc7\xe5\xc0\xed\xcd\xea\xb1\xcf\xa3\xa1"; // 缓存清理完毕！

// The operator's pages, opened beside the game. The payment path keeps its
// placeholders as they stand: the payment site reads them itself.
constexpr char kHomeUrl[] = "http://" TK_HOME_HOST "/";
constexpr char kPayUrl[] =
    "http://" TK_PAY_HOST "/index/index/yungameid/$yungameid/yunserverid/$yunserverid";
constexpr char kForumUrl[] = "http://" TK_FORUM_HOST "/forum-575-1.html";
constexpr char kServiceUrl[] = "http://" TK_SERVICE_HOST "/";

constexpr UINT kTrayIconId = IDI_APP;

struct AnchoredButton {
    CSkinButton CGameViewDlg::*member;
    UINT id;
    UINT hotIcon;
    UINT normalIcon;
};

// In the order the window sets them up.
constexpr AnchoredButton kAnchoredButtons[] = {
    {&CGameViewDlg::m_btnToTray, IDC_BTN_TOTRAY, IDI_TOTRAY_HOT, IDI_TOTRAY},
    {&CGameViewDlg::m_btnMinimize, IDC_BTN_MINIMIZE, IDI_MINIMIZE_HOT, IDI_MINIMIZE},
    {&CGameViewDlg::m_btnMaxRestore, IDC_BTN_MAXRESTORE, IDI_MAXIMIZE_HOT, IDI_MAXIMIZE},
    {&CGameViewDlg::m_btnExit, IDC_BTN_EXIT, IDI_EXIT_HOT, IDI_EXIT},
    {&CGameViewDlg::m_btnMenu, IDC_BTN_MENU, IDI_MENU_HOT, IDI_MENU},
    {&CGameViewDlg::m_btnService, IDC_BTN_SERVICE, IDI_SERVICE_HOT, IDI_SERVICE},
    {&CGameViewDlg::m_btnForum, IDC_BTN_FORUM, IDI_FORUM_HOT, IDI_FORUM},
    {&CGameViewDlg::m_btnHome, IDC_BTN_HOME, IDI_HOME_HOT, IDI_HOME},
    {&CGameViewDlg::m_btnPay, IDC_BTN_PAY, IDI_PAY_HOT, IDI_PAY},
};

// The order in which a size change moves them.
constexpr UINT kRelayoutOrder[] = {IDC_BTN_TOTRAY, IDC_BTN_MINIMIZE, IDC_BTN_MAXRESTORE,
                                   IDC_BTN_EXIT,   IDC_BTN_MENU,     IDC_BTN_PAY,
                                   IDC_BTN_HOME,   IDC_BTN_FORUM,    IDC_BTN_SERVICE};

// The band painted again after the page gives back the screen.
constexpr UINT_PTR kBandRepaintTimerId = 1;
constexpr UINT kBandRepaintDelayMs = 300;

RECT WorkArea() {
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void PlaceChild(HWND hChild, const gamelayout::Place& place) {
    // Each control draws itself afresh at its new place: the pixels the
    // system would copy from its old one are gone when the window has
    // just been resized (maximised, or back from the whole screen), and the
    // copy would leave the control showing the bare band.
    ::SetWindowPos(hChild, HWND_TOP, place.x, place.y, place.width, place.height,
                   SWP_SHOWWINDOW | SWP_NOCOPYBITS);
}

} // namespace

CGameViewDlg::CGameViewDlg() : CDialogEx(IDD_GAMEVIEW, nullptr) {
    m_hIcon = LoadWindowIcon(IDI_APP);
}

CGameViewDlg::~CGameViewDlg() {
    m_trayIcon.Remove();
    if (m_pGameView) {
        delete m_pGameView;
        m_pGameView = nullptr;
    }
}

BOOL CGameViewDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    SetWindowIcons(*this, m_hIcon);

    m_pGameView = new CMyHtmlView2;
    RemoveFrame();

    m_bmpBand.LoadBitmap(IDB_GAME_BAND);
    CRect client;
    GetClientRect(&client);
    BITMAP band = {};
    GetObjectA(m_bmpBand.GetSafeHandle(), sizeof(band), &band);
    m_nBandHeight = band.bmHeight;

    CreateGameView(client);
    SetUpAnchoredButtons(client.right);
    SetUpLogo();

    m_pGameView->Navigate2(m_strGameUrl, 0, nullptr, nullptr, nullptr, 0);
    SetWindowText(kTitleText);
    PlaceInitially();
    return TRUE;
}

void CGameViewDlg::RemoveFrame() {
    // The template's font style goes as well: the window draws no text of
    // its own.
    TakeOffCaption(*this, DS_FIXEDSYS);
}

void CGameViewDlg::CreateGameView(const CRect& client) {
    const CRect place(0, m_nBandHeight, client.Width(), client.Height());
    m_pGameView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, this, AFX_IDW_PANE_FIRST,
                        nullptr);
    // The window follows the page onto the whole screen.
    m_pGameView->AllowPageFullScreen(true);
}

void CGameViewDlg::SetUpAnchoredButtons(int rightEdge) {
    for (const AnchoredButton& entry : kAnchoredButtons) {
        CSkinButton& button = this->*entry.member;
        button.SubclassDlgItem(entry.id, this);
        button.SetIcons(LoadIconImage(entry.hotIcon), LoadIconImage(entry.normalIcon));
        button.FitToImage();
        button.EnableTransparentDrawing();
        button.EnableHoverBorder(FALSE);
        button.SetPointerCursor(IDC_CURSOR_HAND);
        PlaceChild(GetDlgItem(static_cast<int>(entry.id))->GetSafeHwnd(),
                   gamelayout::AnchoredButton(static_cast<int>(entry.id), rightEdge));
    }
}

void CGameViewDlg::SetUpLogo() {
    m_btnLogo.SubclassDlgItem(IDC_BTN_LOGO, this);
    // One icon for every state: the logo never lights up.
    m_btnLogo.SetIcons(LoadIconImage(IDI_LOGO), nullptr);
    m_btnLogo.BrightenColor();
    m_btnLogo.FitToImage();
    m_btnLogo.EnableTransparentDrawing();
    m_btnLogo.EnableHoverBorder(FALSE);
    m_btnLogo.SetFlatStyle(FALSE);
    PlaceChild(GetDlgItem(IDC_BTN_LOGO)->GetSafeHwnd(), {0, 0, 178, 27});
}

void CGameViewDlg::PlaceInitially() {
    const RECT area = WorkArea();
    const gamelayout::Place place =
        gamelayout::InitialPlace({area.left, area.top, area.right, area.bottom});
    m_nNormalWidth = place.width;
    m_nNormalHeight = place.height;
    SetWindowPos(&wndTop, place.x, place.y, place.width, place.height, SWP_SHOWWINDOW);
}

void CGameViewDlg::OnSize(UINT nType, int cx, int cy) {
    if (nType == SIZE_MAXIMIZED && !m_fullScreen.IsActive()) {
        // Left alone, a window without a frame would cover the taskbar.
        const gamelayout::Place limit = gamelayout::MaximizedPlace(
            cx, cy, GetSystemMetrics(SM_CXFULLSCREEN), WorkArea().bottom);
        SetWindowPos(&wndTop, limit.x, limit.y, limit.width, limit.height, SWP_SHOWWINDOW);
    }
    // The system sizes the window once while creating it, before the view
    // and the buttons are set up.
    if (m_pGameView)
        LayOutControls();
    Default();
}

void CGameViewDlg::LayOutControls() {
    CRect client;
    GetClientRect(&client);
    if (m_fullScreen.IsActive()) {
        PlaceChild(m_pGameView->GetSafeHwnd(), {0, 0, client.Width(), client.Height()});
        return;
    }
    PlaceChild(m_pGameView->GetSafeHwnd(),
               gamelayout::ViewPlace(client.Width(), client.Height(), m_nBandHeight));
    for (const UINT id : kRelayoutOrder) {
        PlaceChild(::GetDlgItem(m_hWnd, static_cast<int>(id)),
                   gamelayout::AnchoredButton(static_cast<int>(id), client.right));
    }
}

void CGameViewDlg::OnPaint() {
    if (IsIconic())
        PaintMinimizedIcon(*this, m_hIcon);
    else
        PaintBand();
}

void CGameViewDlg::PaintBand() {
    CPaintDC dc(this);
    CBrush pattern;
    pattern.CreatePatternBrush(&m_bmpBand);
    CGdiObject* pOldBrush = dc.SelectObject(&pattern);
    CRect client;
    GetClientRect(&client);
    // The context's default pen draws the one-pixel black outline.
    dc.Rectangle(client.left, client.top, client.right, m_nBandHeight);
    dc.SelectObject(pOldBrush);
    Default();
}

HCURSOR CGameViewDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CGameViewDlg::OnLButtonDblClk(UINT, CPoint point) {
    CRect band;
    GetClientRect(&band);
    band.bottom = m_nBandHeight;
    if (!band.PtInRect(point))
        return;
    CRect client;
    GetClientRect(&client);
    if (client.Width() > m_nNormalWidth || client.Height() > m_nNormalHeight) {
        ShowWindow(SW_SHOWNORMAL);
        ShowFace(Face::Maximize);
    } else {
        ShowWindow(SW_SHOWMAXIMIZED);
        ShowFace(Face::Restore);
    }
}

LRESULT CGameViewDlg::OnNcHitTest(CPoint) {
    // A window that covers the screen stays where it is.
    if (m_fullScreen.IsActive())
        return HTCLIENT;
    return DragAnywhereHitTest(*this);
}

void CGameViewDlg::OnSysCommand(UINT, LPARAM) {
    // The close command comes back as WM_CLOSE, which asks the player.
    Default();
}

void CGameViewDlg::OnClose() {
    // Whatever asks the window to close (Alt+F4, the taskbar, the system
    // menu) must not leave the player with the launcher hidden.
    ConfirmExit();
}

void CGameViewDlg::ShowFace(Face face) {
    if (face == Face::Restore)
        m_btnMaxRestore.SetIcons(LoadIconImage(IDI_RESTORE_HOT), LoadIconImage(IDI_RESTORE));
    else
        m_btnMaxRestore.SetIcons(LoadIconImage(IDI_MAXIMIZE_HOT), LoadIconImage(IDI_MAXIMIZE));
}

void CGameViewDlg::OnBnClickedMinimize() {
    ShowWindow(SW_SHOWMINIMIZED);
}

void CGameViewDlg::OnBnClickedMaxRestore() {
    CRect window;
    GetWindowRect(&window);
    if (window.Height() == m_nNormalHeight && window.Width() == m_nNormalWidth) {
        ShowWindow(SW_SHOWMAXIMIZED);
        ShowFace(Face::Restore);
    } else {
        ShowWindow(SW_SHOWNORMAL);
        ShowFace(Face::Maximize);
    }
    UpdateWindow();
}

void CGameViewDlg::OnBnClickedExit() {
    ConfirmExit();
}

void CGameViewDlg::OnBnClickedToTray() {
    ShowWindow(SW_MINIMIZE);
    // Without an icon to come back by, a hidden window would be lost to the
    // player: where the shell refuses the icon, the window stays minimised.
    if (!m_trayIcon.Add(m_hWnd, kTrayIconId, WM_TRAY_NOTIFY, m_hIcon))
        return;
    ShowWindow(SW_HIDE);
}

LRESULT CGameViewDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
    // The window answers the press, not the release, of a button.
    if (lParam == WM_LBUTTONDOWN)
        RestoreFromTray();
    else if (lParam == WM_RBUTTONDOWN)
        ShowTrayMenu();
    return 0;
}

LRESULT CGameViewDlg::OnPageFullScreen(WPARAM wParam, LPARAM) {
    if (wParam && !m_fullScreen.IsActive()) {
        ShowBandControls(false);
        m_fullScreen.Enter(m_hWnd);
    } else if (!wParam && m_fullScreen.IsActive()) {
        m_fullScreen.Leave(m_hWnd);
        ShowBandControls(true);
    }
    // The band's place, in or out of sight, is the page's now or again.
    LayOutControls();
    Invalidate();
    // The page's own window leaves the band only once the engine has moved
    // it, after this paint: the band is painted again a little later.
    if (!wParam)
        ::SetTimer(m_hWnd, kBandRepaintTimerId, kBandRepaintDelayMs, nullptr);
    return 0;
}

LRESULT CGameViewDlg::OnTimer(WPARAM nIDEvent, LPARAM) {
    if (nIDEvent == kBandRepaintTimerId) {
        ::KillTimer(m_hWnd, kBandRepaintTimerId);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    return 0;
}

void CGameViewDlg::ShowBandControls(bool show) {
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_BTN_LOGO), show ? SW_SHOW : SW_HIDE);
    for (const UINT id : kRelayoutOrder)
        ::ShowWindow(::GetDlgItem(m_hWnd, static_cast<int>(id)), show ? SW_SHOW : SW_HIDE);
}

void CGameViewDlg::ShowTrayMenu() {
    POINT pointer = {};
    GetCursorPos(&pointer);
    TrackTextMenu(
        m_hWnd, {{ID_TRAY_RESTORE, kTrayRestoreText}, {0, nullptr}, {ID_TRAY_EXIT, kTrayExitText}},
        pointer.x, pointer.y);
}

void CGameViewDlg::RestoreFromTray() {
    m_trayIcon.Delete();
    ShowFace(Face::Maximize);
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
}

void CGameViewDlg::ConfirmExit() {
    if (MessageBox(kExitQuestion, kNoticeCaption, MB_YESNO) != IDYES)
        return;
    HWND hLauncher = m_pLauncher ? m_pLauncher->GetSafeHwnd() : nullptr;
    if (!hLauncher)
        return;
    OutputDebugStringA("getHwnd don't null");
    // The launcher deletes this object inside the send: nothing of it may be
    // touched once the send returns.
    ::SendMessageA(hLauncher, WM_RETURN_TO_LAUNCHER, 0, 0);
}

BOOL CGameViewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case ID_TRAY_RESTORE:
        RestoreFromTray();
        break;
    case ID_TRAY_EXIT:
        // This object may be gone by now.
        ConfirmExit();
        return TRUE;
    case ID_PAGE_REFRESH:
        ReloadPage();
        break;
    case ID_PAGE_CLEARCACHE:
        ClearCache();
        break;
    default:
        break;
    }
    CWnd::OnCommand(wParam, lParam);
    return TRUE;
}

BOOL CGameViewDlg::PreTranslateMessage(MSG* pMsg) {
    // Enter and Escape belong to the game page: kept from the dialog manager,
    // which would press a button or end the dialog, and left for the message
    // loop to translate, once.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN))
        return CWnd::PreTranslateMessage(pMsg);
    return CDialogEx::PreTranslateMessage(pMsg);
}

LRESULT CGameViewDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    m_trayIcon.OnWindowMessage(message);
    DragAnywhereMouseMessage(*this, message);
    // Last: the handlers below may hand the player back to the launcher,
    // which deletes this object.
    return CDialogEx::WindowProc(message, wParam, lParam);
}

void CGameViewDlg::OnBnClickedPay() {
    OpenLink(kPayUrl);
}

void CGameViewDlg::OnBnClickedHome() {
    OpenLink(kHomeUrl);
}

void CGameViewDlg::OnBnClickedForum() {
    OpenLink(kForumUrl);
}

void CGameViewDlg::OnBnClickedService() {
    OpenLink(kServiceUrl);
}

void CGameViewDlg::OpenLink(const char* url) {
    // The shell can take seconds to start the user's browser, and this
    // thread runs the game: it is started beside it. Nothing to tell the
    // player when no browser opens: the game goes on.
    OpenInDefaultBrowser(url);
}

void CGameViewDlg::OnBnClickedMenu() {
    CRect button;
    GetDlgItem(IDC_BTN_MENU)->GetWindowRect(&button);
    // Drops down from the button's lower-left corner.
    TrackTextMenu(m_hWnd,
                  {{ID_PAGE_REFRESH, kPageRefreshText},
                   {0, nullptr},
                   {ID_PAGE_CLEARCACHE, kPageClearCacheText}},
                  button.left, button.bottom);
}

void CGameViewDlg::ReloadPage() {
    // Whatever the view shows now, which need not be the page it opened on;
    // while it says that the server does not answer, the server's page.
    m_pGameView->RefreshPage();
}

void CGameViewDlg::ClearCache() {
    ClearBrowserCache();
    // Whatever else draws the pages (the page engine, under Wine) empties
    // its caches too; cookies stay, so the player stays logged in.
    PurgeBrowserControlCaches();
    // Said whether or not the purge ran to its end.
    MessageBox(kCacheClearedText, kNoticeCaption, MB_OK);
}
