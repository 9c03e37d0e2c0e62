#include "my_html_view2.h"

#include "framework/com_release.h"
#include "framework/gdi.h"

#include <mshtml.h>

IMPLEMENT_DYNCREATE(CMyHtmlView2, CHtmlView)

BEGIN_MESSAGE_MAP(CMyHtmlView2, CHtmlView)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CMyHtmlView2, CHtmlView)
END_EVENTSINK_MAP()

namespace {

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

void CMyHtmlView2::OnNavigateComplete2(LPCSTR) {
    // The player must never meet the browser's own script-error or
    // certificate dialogs; a navigation may bring a fresh browser state, so
    // the setting is renewed each time.
    if (m_pBrowserApp)
        m_pBrowserApp->put_Silent(VARIANT_TRUE);
}

void CMyHtmlView2::OnDocumentComplete(LPCSTR) {
    OutputDebugStringA("OnDocumentComplete");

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
