#include "my_html_view.h"

#include "framework/gdi.h"

IMPLEMENT_DYNCREATE(CMyHtmlView, CHtmlView)

BEGIN_MESSAGE_MAP(CMyHtmlView, CHtmlView)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMyHtmlView::CMyHtmlView() = default;

CMyHtmlView::~CMyHtmlView() = default;

BOOL CMyHtmlView::PreTranslateMessage(MSG* pMsg) {
    // The launcher keeps Enter and Escape from its dialog handling; turning
    // them into characters here lets the page's forms and scripts see them.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        ::TranslateMessage(pMsg);
    return CHtmlView::PreTranslateMessage(pMsg);
}

void CMyHtmlView::OnNavigateComplete2(LPCSTR strURL) {
    // Every completed navigation, also of a frame, may come with a page of
    // its own; none of them may raise the browser's own message boxes.
    if (m_pBrowserApp)
        m_pBrowserApp->put_Silent(VARIANT_TRUE);

    // A URL that names a game server leaves the portal for the game window
    // here, without showing the view; that hand-off is not built yet.

    CHtmlView::OnNavigateComplete2(strURL);
    // The view stays hidden until the portal has something to show, so the
    // skin shows through while the page loads or when it never does.
    ShowWindow(SW_SHOWNORMAL);
    CRect rect(0, 0, 0, 0);
    GetClientRect(&rect);
    InvalidateRect(&rect, TRUE);
}

BOOL CMyHtmlView::OnEraseBkgnd(CDC*) {
    // The control paints the whole client area; erasing first would flash.
    return TRUE;
}
