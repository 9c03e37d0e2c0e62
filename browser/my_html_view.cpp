#include "my_html_view.h"

#include "browser/server_rules.h"
#include "framework/command_ids.h"
#include "framework/gdi.h"
#include "launcher/launcher_dlg.h"

#include <exdispid.h>

IMPLEMENT_DYNCREATE(CMyHtmlView, CHtmlView)

BEGIN_MESSAGE_MAP(CMyHtmlView, CHtmlView)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CMyHtmlView, CHtmlView)
ON_EVENT(CMyHtmlView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnNewWindow3, IDispatch**, BOOL*,
         unsigned long, LPCSTR, LPCSTR)
END_EVENTSINK_MAP()

CMyHtmlView::CMyHtmlView() = default;

CMyHtmlView::~CMyHtmlView() = default;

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
        // The game page belongs in the game window: the portal keeps what it
        // showed, stopped, until the player comes back.
        Stop();
        m_pLauncher->OpenGameWindow(CString(strURL));
        return;
    }

    CHtmlView::OnNavigateComplete2(strURL);
    // The view stays hidden until the portal has something to show, so the
    // skin shows through while the page loads or when it never does.
    ShowWindow(SW_SHOWNORMAL);
    CRect rect(0, 0, 0, 0);
    GetClientRect(&rect);
    InvalidateRect(&rect, TRUE);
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
    Stop();
    m_pLauncher->OpenGameWindow(CString(m_strLastStatusText));
}

BOOL CMyHtmlView::OnEraseBkgnd(CDC*) {
    // The control paints the whole client area; erasing first would flash.
    return TRUE;
}
