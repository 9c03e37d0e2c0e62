#include "my_html_view2.h"

#include "browser/server_notice.h"
#include "controls/window_messages.h"
#include "framework/com_release.h"
#include "framework/command_ids.h"
#include "framework/gdi.h"

#include <exdispid.h>
#include <mshtml.h>

#include <cstring>

IMPLEMENT_DYNCREATE(CMyHtmlView2, CHtmlView)

BEGIN_MESSAGE_MAP(CMyHtmlView2, CHtmlView)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_TIMER, &CMyHtmlView2::OnTimer)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CMyHtmlView2, CHtmlView)
ON_EVENT(CMyHtmlView2, AFX_IDW_PANE_FIRST, DISPID_NAVIGATEERROR, OnNavigateError, IDispatch*,
         LPCSTR, LPCSTR, long, BOOL*)
END_EVENTSINK_MAP()

namespace {

constexpr UINT_PTR kRetryTimerId = 1;
constexpr char kEmptyPage[] = "about:blank";

// A browser string for the length of one call.
class CallString {
public:
    explicit CallString(const wchar_t* text) : m_bstr(SysAllocString(text)) {}
    ~CallString() { SysFreeString(m_bstr); }
    CallString(const CallString&) = delete;
    CallString& operator=(const CallString&) = delete;
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

} // namespace

CMyHtmlView2::CMyHtmlView2() = default;

CMyHtmlView2::~CMyHtmlView2() = default;

HRESULT CMyHtmlView2::OnGetHostInfo(DOCHOSTUIINFO* pInfo) {
    // The page sits flush in the window: no sunken edge, and the window, not
    // the page, decides what is visible, so no scroll bars either.
    pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    return S_OK;
}

void CMyHtmlView2::OnNavigateComplete2(LPCSTR strURL) {
    // The player must never meet the browser's own script-error or
    // certificate dialogs; a navigation may bring a fresh browser state, so
    // the setting is renewed each time.
    if (m_pBrowserApp)
        m_pBrowserApp->put_Silent(VARIANT_TRUE);
    // The server answered at last: the game takes the notice's place.
    if (!m_strUnreachableUrl.IsEmpty() && std::strcmp(strURL, kEmptyPage) != 0) {
        ::KillTimer(m_hWnd, kRetryTimerId);
        m_strUnreachableUrl.Empty();
        m_nTries = 0;
        m_bNoticeLoading = m_bNoticeShown = false;
    }
}

void CMyHtmlView2::OnFullScreen(BOOL bFullScreen) {
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_PAGE_FULL_SCREEN, bFullScreen ? TRUE : FALSE, 0);
}

void CMyHtmlView2::OnDocumentComplete(LPCSTR strURL) {
    OutputDebugStringA("OnDocumentComplete");
    if (m_bNoticeLoading && std::strcmp(strURL, kEmptyPage) == 0)
        WriteUnreachable();

    // Frames complete too, and any of them may have made the top document's
    // body scroll again, so the top document is styled every time.
    IDispatch* pDispatch = GetHtmlDocument();
    IHTMLDocument2* pDocument = nullptr;
    IHTMLElement* pBody = nullptr;
    IHTMLBodyElement* pBodyElement = nullptr;
    IHTMLStyle* pStyle = nullptr;

    if (pDispatch)
        pDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&pDocument));
    if (pDocument && SUCCEEDED(pDocument->get_body(&pBody)) && pBody) {
        pBody->QueryInterface(IID_IHTMLBodyElement, reinterpret_cast<void**>(&pBodyElement));
        if (pBodyElement)
            pBodyElement->put_scroll(CallString(L"no"));
        // A body that is not a body element (a frameset) still has a style.
        if (SUCCEEDED(pBody->get_style(&pStyle)) && pStyle) {
            pStyle->put_overflow(CallString(L"hidden"));
            pStyle->put_border(CallString(L"none"));
        }
    }

    ReleaseInterface(pStyle);
    ReleaseInterface(pBodyElement);
    ReleaseInterface(pBody);
    ReleaseInterface(pDocument);
    ReleaseInterface(pDispatch);
}

void CMyHtmlView2::OnNavigateError(IDispatch* pDisp, LPCSTR strURL, LPCSTR, long, BOOL* Cancel) {
    // A frame's failure is the page's own business.
    if (!IsTopLevel(pDisp))
        return;
    // No error page of the browser's own: the notice says it in the
    // system's words, and the view tries again by itself.
    *Cancel = TRUE;
    m_strUnreachableUrl = strURL;
    ++m_nTries;
    ShowUnreachable();
    ::SetTimer(m_hWnd, kRetryTimerId, RetryDelayMs(m_nTries), nullptr);
}

bool CMyHtmlView2::IsTopLevel(IDispatch* pDisp) const {
    if (!pDisp || !m_pBrowserApp)
        return false;
    IUnknown* pEvent = nullptr;
    IUnknown* pBrowser = nullptr;
    pDisp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pEvent));
    m_pBrowserApp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBrowser));
    const bool same = pEvent && pEvent == pBrowser;
    ReleaseInterface(pEvent);
    ReleaseInterface(pBrowser);
    return same;
}

void CMyHtmlView2::ShowUnreachable() {
    if (m_bNoticeShown || m_bNoticeLoading)
        return;
    m_bNoticeLoading = true;
    Navigate2(kEmptyPage, 0, nullptr, nullptr, nullptr, 0);
}

void CMyHtmlView2::WriteUnreachable() {
    m_bNoticeLoading = false;
    IDispatch* pDispatch = GetHtmlDocument();
    IHTMLDocument2* pDocument = nullptr;
    if (pDispatch)
        pDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&pDocument));
    SAFEARRAY* pLines = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT* pLine = nullptr;
    if (pDocument && pLines &&
        SUCCEEDED(SafeArrayAccessData(pLines, reinterpret_cast<void**>(&pLine)))) {
        pLine->vt = VT_BSTR;
        pLine->bstrVal = SysAllocString(UnreachableServerPage(m_strUnreachableUrl.str()).c_str());
        SafeArrayUnaccessData(pLines);
        m_bNoticeShown = SUCCEEDED(pDocument->write(pLines)) && SUCCEEDED(pDocument->close());
    }
    if (pLines)
        SafeArrayDestroy(pLines); // frees the line's string too
    ReleaseInterface(pDocument);
    ReleaseInterface(pDispatch);
}

LRESULT CMyHtmlView2::OnTimer(WPARAM nIDEvent, LPARAM) {
    if (nIDEvent == kRetryTimerId)
        TryServerAgain();
    return 0;
}

void CMyHtmlView2::TryServerAgain() {
    ::KillTimer(m_hWnd, kRetryTimerId);
    if (!m_strUnreachableUrl.IsEmpty())
        Navigate2(m_strUnreachableUrl.GetString(), 0, nullptr, nullptr, nullptr, 0);
}

void CMyHtmlView2::RefreshPage() {
    if (m_strUnreachableUrl.IsEmpty())
        Refresh();
    else
        TryServerAgain();
}
