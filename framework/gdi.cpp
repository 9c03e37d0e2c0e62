#include "gdi.h"

#include "wnd.h"

#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>& GdiStandIns() {
    static std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> map;
    return map;
}

std::unordered_map<HDC, std::unique_ptr<CDC>>& DcStandIns() {
    static std::unordered_map<HDC, std::unique_ptr<CDC>> map;
    return map;
}

} // namespace

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // A null handle, the usual result of a failed create call, leaves the present object
    // untouched.
    if (!object)
        return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject || m_bStandIn)
        return FALSE;
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    if (!object)
        return nullptr;
    auto& standIn = GdiStandIns()[object];
    if (!standIn) {
        standIn = std::make_unique<CGdiObject>();
        standIn->m_hObject = object;
        standIn->m_bStandIn = true;
    }
    return standIn.get();
}

void CGdiObject::DeleteTempMap() {
    // A handle that no longer names an object cannot be reached any more
    // except through a stale pointer; live ones may still be held.
    std::erase_if(GdiStandIns(),
                  [](const auto& entry) { return ::GetObjectType(entry.first) == 0; });
}

CGdiObject* CGdiObject::FindStandIn(HGDIOBJ object) {
    const auto it = GdiStandIns().find(object);
    return it == GdiStandIns().end() ? nullptr : it->second.get();
}

std::size_t CGdiObject::StandInCount() {
    return GdiStandIns().size();
}

BOOL CBitmap::LoadBitmap(UINT resourceId) {
    // Kept in the resource's own format: as a bitmap of the display's
    // depth, the launcher's 8-bit skin would hold four times its size for
    // as long as the window lives. Blitting converts it as it goes.
    return Attach(::LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId),
                               IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int width, int height) {
    return Attach(::CreateCompatibleBitmap(pDC->m_hDC, width, height));
}

CDC::~CDC() {
    if (!m_bStandIn)
        DeleteDC();
}

BOOL CDC::Attach(HDC hDC) {
    if (!hDC)
        return FALSE;
    // Unlike CGdiObject::Attach, this does not free a context already held; the wrapper is
    // expected to be empty.
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    return hDC;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    const BOOL deleted = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    return deleted;
}

CDC* CDC::FromHandle(HDC hDC) {
    if (!hDC)
        return nullptr;
    auto& standIn = DcStandIns()[hDC];
    if (!standIn) {
        standIn = std::make_unique<CDC>();
        standIn->m_hDC = hDC;
        standIn->m_bStandIn = true;
    }
    return standIn.get();
}

void CDC::DeleteTempMap() {
    // Every pointer got from FromHandle ends here, even if its context still exists, so none may
    // be kept across messages.
    DcStandIns().clear();
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    // Selecting back a "previous" object that was never there is a no-op.
    if (!pObject || !pObject->m_hObject)
        return nullptr;
    // The result is what was selected before, ready to be passed back in to restore it.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    // With ETO_OPAQUE and no text, ExtTextOutW just fills the rectangle with the background
    // colour, so no brush has to be made.
    const COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    const int x = rect->left;
    const int y = rect->top;
    const int cx = rect->right - rect->left;
    const int cy = rect->bottom - rect->top;
    // For {0, 0, 10, 8} the top line covers x 0 to 8 and the left line y 0 to 6, while the right
    // and bottom lines run full length. The top right and bottom left corners therefore take the
    // bottomRight colour.
    const RECT top = {x, y, x + cx - 1, y + 1};
    const RECT left = {x, y, x + 1, y + cy - 1};
    const RECT right = {x + cx - 1, y, x + cx, y + cy};
    const RECT bottom = {x, y + cy - 1, x + cx, y + cy};
    FillSolidRect(&top, topLeft);
    FillSolidRect(&left, topLeft);
    FillSolidRect(&right, bottomRight);
    FillSolidRect(&bottom, bottomRight);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT previous = {};
    ::MoveToEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON icon, UINT flags) {
    // The icon travels as a bare LPARAM, so flags must include DST_ICON for it to be read as one.
    return ::DrawStateW(m_hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, pt.x, pt.y,
                        size.cx, size.cy, flags);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // Clears the handle so that the base destructor does not call DeleteDC on a context that
    // EndPaint has already taken back.
    Detach();
}

// Without a window the handle is null, and GetDC then returns the context of the whole screen.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}
