#include "my_html_view.h"

#include "browser/server_rules.h"
#include "framework/command_ids.h"
#include "framework/gdi.h"

#include <exdispid.h>

IMPLEMENT_DYNCREATE(CMyHtmlView, CHtmlView)

namespace {

// One timer at a time: the end of a try's wait for its page, or of the wait
// before the next try.
constexpr UINT_PTR kPortalTimerId = 1;

} // namespace

BEGIN_MESSAGE_MAP(CMyHtmlView, CHtmlView)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_TIMER, &CMyHtmlView::OnTimer)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CMyHtmlView, CHtmlView)
ON_EVENT(CMyHtmlView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnNewWindow3, IDispatch**, BOOL*,
         unsigned long, LPCSTR, LPCSTR)
ON_EVENT(CMyHtmlView, AFX_IDW_PANE_FIRST, DISPID_NAVIGATEERROR, OnNavigateError, IDispatch*, LPCSTR,
         LPCSTR, long, BOOL*)
END_EVENTSINK_MAP()

CMyHtmlView::CMyHtmlView() = default;

CMyHtmlView::~CMyHtmlView() = default;

void CMyHtmlView::NavigatePortal(LPCSTR strURL) {
    m_strPortalUrl = strURL;
    // The player is back from the game: the portal is heard again.
    if (m_bPutAway) {
        m_bPutAway = false;
        PauseSound(false);
    }
    TryPortal();
}

void CMyHtmlView::TryPortal() {
    m_portalState = PortalState::kLoading;
    ::SetTimer(m_hWnd, kPortalTimerId, kPortalLoadTimeoutMs, nullptr);
    Navigate2(m_strPortalUrl.GetString(), 0, nullptr, nullptr, nullptr, 0);
}

void CMyHtmlView::RetryPortalLater() {
    m_portalState = PortalState::kWaitingToRetry;
    ::SetTimer(m_hWnd, kPortalTimerId, kPortalRetryDelayMs, nullptr);
}

void CMyHtmlView::EndPortalTries() {
    m_portalState = PortalState::kLoaded;
    ::KillTimer(m_hWnd, kPortalTimerId);
}

void CMyHtmlView::HandOff(LPCSTR strUrl) {
    // The game page belongs in the game window: the portal keeps what it
    // showed, stopped, until the player comes back, and no late try of the
    // portal may take the view from under the pick. Hidden behind the game,
    // it is not heard either: only the game is.
    Stop();
    EndPortalTries();
    const bool bPuttingAway = !m_bPutAway;
    if (bPuttingAway) {
        m_bPutAway = true;
        PauseSound(true);
    }
    m_pLauncher->OpenGameWindow(CString(strUrl));
    // The portal is loaded afresh on the way back: what its page holds
    // serves nobody while the game is played. Asked once the game window
    // is up, so that the browser can keep what draws the game's page ready
    // to draw the portal's.
    if (bPuttingAway)
        ReleasePage();
}

void CMyHtmlView::PauseSound(bool bPause) {
    VARIANT state;
    VariantInit(&state);
    state.vt = VT_I4;
    state.lVal = bPause ? MEDIAPLAYBACK_PAUSE : MEDIAPLAYBACK_RESUME;
    // A control that cannot pause its media says so, and plays on.
    ExecWB(OLECMDID_MEDIA_PLAYBACK, OLECMDEXECOPT_DONTPROMPTUSER, &state, nullptr);
}

LRESULT CMyHtmlView::OnTimer(WPARAM nIDEvent, LPARAM) {
    if (nIDEvent != kPortalTimerId)
        return 0;
    switch (m_portalState) {
    case PortalState::kLoading:
        // A server that took the request and never answers holds the try
        // for good: it is given up and made again.
        Stop();
        RetryPortalLater();
        break;
    case PortalState::kWaitingToRetry:
        TryPortal();
        break;
    case PortalState::kLoaded:
        EndPortalTries();
        break;
    }
    return 0;
}

void CMyHtmlView::OnNavigateError(IDispatch*, LPCSTR strURL, LPCSTR, long, BOOL* Cancel) {
    // A server the player picked that does not answer is still the pick:
    // the game window opens on it, says so and keeps trying.
    if (strURL && server_rules::CompletedUrlNamesServer(strURL)) {
        *Cancel = TRUE;
        HandOff(strURL);
        return;
    }
    // The skin stays as it is meanwhile: the view shows only a loaded page.
    if (m_portalState == PortalState::kLoading)
        RetryPortalLater();
}

BOOL CMyHtmlView::PreTranslateMessage(MSG* pMsg) {
    // The launcher keeps Enter and Escape from its dialog handling; turning
    // them into characters here lets the page's forms and scripts see them.
    const bool enterOrEscape =
        pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE);
    if (enterOrEscape)
        ::TranslateMessage(pMsg);
    if (CHtmlView::PreTranslateMessage(pMsg))
        return TRUE;
    if (!enterOrEscape)
        return FALSE;
    // The message loop would translate the key a second time and the page
    // would get two characters; deliver it here and keep it from the loop.
    ::DispatchMessageW(pMsg);
    return TRUE;
}

void CMyHtmlView::OnNavigateComplete2(LPCSTR strURL) {
    // Every completed navigation, also of a frame, may come with a page of
    // its own; none of them may raise the browser's own message boxes.
    if (m_pBrowserApp)
        m_pBrowserApp->put_Silent(VARIANT_TRUE);

    if (server_rules::CompletedUrlNamesServer(strURL)) {
        HandOff(strURL);
        return;
    }

    CHtmlView::OnNavigateComplete2(strURL);
    // The page has begun to arrive: however slowly the rest comes, it is
    // left to load.
    if (m_portalState != PortalState::kLoaded)
        EndPortalTries();
    // The view stays hidden until the portal has something to show, so the
    // skin shows through while the page loads or when it never does.
    ShowWindow(SW_SHOWNORMAL);
    CRect rect(0, 0, 0, 0);
    GetClientRect(&rect);
    InvalidateRect(&rect, TRUE);
    if (m_pLauncher)
        m_pLauncher->OnPortalShown();
}

void CMyHtmlView::OnStatusTextChange(LPCSTR strText) {
    // The browser clears its status bar as the pointer leaves a link; the
    // link's address must outlive that until a click opens a window.
    if (strText && strText[0] != '\0')
        m_strLastStatusText = strText;
}

void CMyHtmlView::OnNewWindow3(IDispatch**, BOOL* Cancel, unsigned long, LPCSTR, LPCSTR) {
    // The portal opens servers in windows of their own whose address the
    // request need not carry; the link last pointed at tells which it is.
    if (!server_rules::StatusTextNamesServer(m_strLastStatusText.str()))
        return;
    *Cancel = TRUE;
    HandOff(m_strLastStatusText.GetString());
}
