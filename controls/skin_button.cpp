/*
 * Draws a push button, in a flat or a raised look, as an icon over a filled background or over a
 * copy of what the parent painted there. PreSubclassWindow makes the control owner-drawn; DrawItem
 * then takes the pressed, focus and disabled flags from the paint request and lays down
 * background, border and icon in that order, later steps covering earlier ones. Mouse moves turn
 * the hover state on and LeaveHotState ends it, with a repaint on a change. The parent's copy
 * lives in a memory DC: while that DC exists the copy is reused, and dropping it makes the next
 * paint read the parent again.
 */
#include "skin_button.h"

#include "controls/skin_button_math.h"

#include <commctrl.h>

IMPLEMENT_DYNAMIC(CSkinButton, CButton)

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
ON_WM_SETCURSOR()
ON_WM_KILLFOCUS()
ON_WM_MOUSEMOVE()
ON_WM_SYSCOLORCHANGE()
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CSkinButton::OnReflectedClick)
ON_WM_ACTIVATE()
ON_WM_ENABLE()
ON_WM_CANCELMODE()
ON_WM_GETDLGCODE()
ON_WM_CTLCOLOR_REFLECT()
ON_MESSAGE(BM_SETSTYLE, &CSkinButton::OnButtonSetStyle)
ON_MESSAGE(WM_MOUSELEAVE, &CSkinButton::OnMouseLeave)
ON_MESSAGE(BM_SETCHECK, &CSkinButton::OnButtonSetCheck)
ON_MESSAGE(BM_GETCHECK, &CSkinButton::OnButtonGetCheck)
END_MESSAGE_MAP()

CSkinButton::CSkinButton()
    : m_ptPressShift(1, 1), m_bFlatLook(TRUE), m_bHot(FALSE), m_bParentBackground(FALSE),
      m_bDown(FALSE), m_bHasFocus(FALSE), m_bGrayed(FALSE), m_bDefaultButton(FALSE),
      m_bHotBorder(TRUE), m_colors{}, m_hPointer(nullptr),
      m_pOldSnapshotBitmap(nullptr), m_icons{} {
    ReadSystemColors();
}

CSkinButton::~CSkinButton() {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
    // before the snapshot is deleted.
    if (m_dcSnapshot.GetSafeHdc() && m_pOldSnapshotBitmap)
        m_dcSnapshot.SelectObject(m_pOldSnapshotBitmap);
    DestroyIcons();
    if (m_hPointer)
        ::DestroyCursor(m_hPointer);
    m_bmpSnapshot.DeleteObject();
    m_dcSnapshot.DeleteDC();
}

// Hot, normal and focus start out with the same face colour, so a filled button shows no hover
// change until BrightenColor lightens the hot one.
void CSkinButton::ReadSystemColors() {
    m_colors[ColorHotBack] = ::GetSysColor(COLOR_BTNFACE);
    m_colors[ColorHotText] = ::GetSysColor(COLOR_BTNTEXT);
    m_colors[ColorNormalBack] = ::GetSysColor(COLOR_BTNFACE);
    m_colors[ColorNormalText] = ::GetSysColor(COLOR_BTNTEXT);
    m_colors[ColorFocusBack] = ::GetSysColor(COLOR_BTNFACE);
    m_colors[ColorFocusText] = ::GetSysColor(COLOR_BTNTEXT);
}

void CSkinButton::DestroyIcons() {
    for (ButtonIcon& icon : m_icons) {
        if (icon.hIcon)
            ::DestroyIcon(icon.hIcon);
        icon = {};
    }
}

// Takes over the handle only on success; after FALSE the record is untouched and the caller still
// has to destroy the icon.
BOOL CSkinButton::RecordIcon(HICON hIcon, ButtonIcon* pRecord) {
    ICONINFO info = {};
    if (!::GetIconInfo(hIcon, &info))
        return FALSE;
    // The hotspot of an icon is its centre with the fraction dropped, so
    // odd sizes come out one pixel smaller; the placement relies on that.
    pRecord->hIcon = hIcon;
    // A 32-pixel icon has its hotspot at 16 and is recorded as 32; a 33-pixel one also has it at
    // 16 and is recorded as 32.
    pRecord->width = 2 * info.xHotspot;
    pRecord->height = 2 * info.yHotspot;
    // GetIconInfo makes new bitmaps for the caller, which would leak if they were not deleted
    // here. A monochrome icon has no colour bitmap.
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    return TRUE;
}

DWORD CSkinButton::SetIcons(HICON hHot, HICON hNormal) {
    DestroyIcons();
    // The windows hand over both icons and keep neither, so an icon that is
    // not kept is destroyed here rather than left to nobody.
    if (!hHot) {
        // Without a hot icon there is no image at all.
        if (hNormal)
            ::DestroyIcon(hNormal);
    } else {
        // An unreadable icon voids both.
        if (!RecordIcon(hHot, &m_icons[0])) {
            ::DestroyIcon(hHot);
            if (hNormal)
                ::DestroyIcon(hNormal);
            DestroyIcons();
            return 1;
        }
        // A normal icon that cannot be read never got into a record, so it is destroyed by hand,
        // while DestroyIcons takes the hot one recorded just before.
        if (hNormal && !RecordIcon(hNormal, &m_icons[1])) {
            ::DestroyIcon(hNormal);
            DestroyIcons();
            return 1;
        }
    }
    Invalidate();
    return 0;
}

void CSkinButton::FitToImage() {
    if (!m_icons[0].hIcon)
        return;
    // The size comes from the hot icon alone, even when a normal icon is set. The zero position is
    // ignored because of SWP_NOMOVE, and SWP_NOREDRAW leaves the repainting to others.
    SetWindowPos(nullptr, 0, 0, static_cast<int>(m_icons[0].width),
                 static_cast<int>(m_icons[0].height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CSkinButton::EnableTransparentDrawing() {
    m_bParentBackground = TRUE;
    // A copy taken earlier is given up, so calling this again makes the next paint read the parent
    // afresh.
    DropSnapshot();
}

void CSkinButton::DropSnapshot() {
    if (m_dcSnapshot.GetSafeHdc() && m_pOldSnapshotBitmap)
        m_dcSnapshot.SelectObject(m_pOldSnapshotBitmap);
    // Null here and no DC mark the snapshot as absent, which lets this run twice, or before the
    // destructor, without selecting a stale object.
    m_pOldSnapshotBitmap = nullptr;
    m_bmpSnapshot.DeleteObject();
    m_dcSnapshot.DeleteDC();
}

void CSkinButton::EnableHoverBorder(BOOL bAllow) {
    m_bHotBorder = bAllow;
}

void CSkinButton::SetPointerCursor(UINT nResourceId) {
    if (m_hPointer) {
        ::DestroyCursor(m_hPointer);
        m_hPointer = nullptr;
    }
    // Loaded without LR_SHARED, the cursor belongs to the button and must be destroyed by it. If
    // loading fails the handle is null and OnSetCursor falls back to the default cursor.
    m_hPointer = static_cast<HCURSOR>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                   MAKEINTRESOURCEW(nResourceId), IMAGE_CURSOR, 0,
                                                   0, LR_DEFAULTCOLOR));
    Invalidate();
}

void CSkinButton::SetFlatStyle(BOOL bFlat) {
    m_bFlatLook = bFlat;
    Invalidate();
}

void CSkinButton::BrightenColor() {
    // Works on the current hot colour, so repeated calls add up until a channel reaches 255.
    m_colors[ColorHotBack] = skinbutton::BrightenedColor(m_colors[ColorHotBack]);
    Invalidate();
}

void CSkinButton::PreSubclassWindow() {
    // The style has to be read before the next step: BS_OWNERDRAW takes the same type bits as
    // BS_DEFPUSHBUTTON, and afterwards only m_bDefaultButton remembers the default look.
    const DWORD style = GetStyle();
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        m_bDefaultButton = TRUE;
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
}

BOOL CSkinButton::PreTranslateMessage(MSG* pMsg) {
    // An owner-drawn button takes the second click of a quick pair as a
    // double click and ignores it; as a press it counts as a click again.
    if (pMsg->hwnd == m_hWnd && pMsg->message == WM_LBUTTONDBLCLK)
        pMsg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(pMsg);
}

void CSkinButton::LeaveHotState() {
    // Testing the flag first avoids a repaint when several events end the same hover, such as a
    // lost focus followed by the mouse leaving.
    if (m_bFlatLook && m_bHot) {
        m_bHot = FALSE;
        Invalidate();
    }
}

BOOL CSkinButton::OnSetCursor(CWnd*, UINT, UINT) {
    if (m_hPointer) {
        ::SetCursor(m_hPointer);
        // TRUE ends the handling; the default handling would put the class cursor back.
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

void CSkinButton::OnKillFocus(CWnd*) {
    Default();
    LeaveHotState();
}

void CSkinButton::OnMouseMove(UINT nFlags, CPoint point) {
    Default();
    CPoint screen = point;
    ClientToScreen(&screen);
    // While the button holds the capture it also gets moves made outside it, so the window under
    // the pointer is looked up instead of being assumed.
    const HWND under = ::WindowFromPoint(screen);
    // A press that started elsewhere and was dragged here is not hover.
    if ((nFlags & MK_LBUTTON) && !m_bHot)
        return;
    if (!m_bFlatLook)
        return;
    if (under == m_hWnd) {
        // Already hot: without this return every move would repaint the button.
        if (m_bHot)
            return;
        m_bHot = TRUE;
        Invalidate();
        // A leave request is used up by the one WM_MOUSELEAVE it yields, so it is made anew each
        // time the button turns hot.
        TRACKMOUSEEVENT track = {sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        ::_TrackMouseEvent(&track);
    } else {
        // Moves reach us off the button only while a press holds the
        // capture: the pointer has been dragged away.
        LeaveHotState();
    }
}

void CSkinButton::OnSysColorChange() {
    Default();
    // The background may have been painted in the old colours, so the copy goes. Deleting the DC
    // first releases the bitmap, which can then be deleted without selecting the old one back.
    m_dcSnapshot.DeleteDC();
    m_bmpSnapshot.DeleteObject();
    m_pOldSnapshotBitmap = nullptr;
    ReadSystemColors();
    Invalidate();
}

BOOL CSkinButton::OnReflectedClick() {
    SetFocus();
    // FALSE lets the click go on to the parent, which would otherwise not hear of it.
    return FALSE;
}

void CSkinButton::OnActivate(UINT nState, CWnd*, BOOL) {
    Default();
    if (nState == WA_INACTIVE)
        LeaveHotState();
}

void CSkinButton::OnEnable(BOOL bEnable) {
    Default();
    if (bEnable)
        return;
    // A disabled window cannot take keys, so the focus must not stay here.
    CWnd* pParent = GetParent();
    // The search comes round to this very button when there is no other tab stop, hence the
    // comparison below; the parent then takes the focus.
    const HWND next = ::GetNextDlgTabItem(pParent->GetSafeHwnd(), m_hWnd, FALSE);
    if (next && next != m_hWnd)
        ::SetFocus(next);
    else
        pParent->SetFocus();
    LeaveHotState();
}

void CSkinButton::OnCancelMode() {
    Default();
    LeaveHotState();
}

UINT CSkinButton::OnGetDlgCode() {
    const UINT code = static_cast<UINT>(Default());
    // The type bits no longer tell a default button from a plain one, so the answer comes from the
    // flag. The dialog manager relies on it when it moves the default look with BM_SETSTYLE.
    return code | (m_bDefaultButton ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

HBRUSH CSkinButton::CtlColor(CDC*, UINT) {
    // A brush that paints nothing, so no colour is laid behind the button apart from what DrawItem
    // draws.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

LRESULT CSkinButton::OnButtonSetStyle(WPARAM wParam, LPARAM lParam) {
    // The dialog manager moves the default look between push buttons with
    // this message; the flag follows it, but the control stays owner-drawn.
    const UINT type = static_cast<UINT>(wParam & BS_TYPEMASK);
    if (type == BS_DEFPUSHBUTTON)
        m_bDefaultButton = TRUE;
    else if (type == BS_PUSHBUTTON)
        m_bDefaultButton = FALSE;
    // BS_OWNERDRAW is 0xB, so bit 0x4 is the one type bit that it lacks. Clearing that bit first
    // makes the type exactly 0xB whatever was asked for; a 0x4 left in would give 0xF.
    return DefWindowProc(BM_SETSTYLE, (wParam & ~WPARAM{0x4}) | BS_OWNERDRAW, lParam);
}

LRESULT CSkinButton::OnMouseLeave(WPARAM, LPARAM) {
    LeaveHotState();
    return 0;
}

LRESULT CSkinButton::OnButtonSetCheck(WPARAM, LPARAM) {
    return 0;
}

LRESULT CSkinButton::OnButtonGetCheck(WPARAM, LPARAM) {
    return BST_UNCHECKED;
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    const UINT state = lpDrawItemStruct->itemState;
    // The three flags are set before any painting because the background and border steps read
    // them from the members.
    m_bDown = (state & ODS_SELECTED) != 0;
    m_bHasFocus = (state & ODS_FOCUS) != 0;
    m_bGrayed = (state & ODS_DISABLED) != 0;

    CRect rect(lpDrawItemStruct->rcItem);
    pDC->SetBkMode(TRANSPARENT);
    if (m_bParentBackground)
        PaintParentBackground(pDC);
    else
        PaintBackground(pDC, &rect);
    PaintBorder(pDC, &rect);
    // The icon is centred on the whole item, not on what the border left.
    if (m_icons[0].hIcon)
        PaintIcon(pDC, &lpDrawItemStruct->rcItem, m_bDown, m_bGrayed);
    if (!m_bFlatLook && m_bHasFocus) {
        CRect focus = rect;
        // PaintBackground has already shrunk the rectangle by 1 for a focused raised button, so
        // the dotted frame lies 4 pixels inside the item; over a parent background it lies 3
        // inside.
        focus.DeflateRect(3, 3);
        pDC->DrawFocusRect(&focus);
    }
}

void CSkinButton::PaintParentBackground(CDC* pDC) {
    CWnd* pParent = GetParent();
    CClientDC parentDC(pParent);
    CRect client;
    GetClientRect(&client);
    CRect place;
    GetWindowRect(&place);
    // The copy is read through the parent's client DC, so the button's screen position has to be
    // turned into the parent's client coordinates.
    pParent->ScreenToClient(&place);
    const int width = client.Width();
    const int height = client.Height();
    // The parent is read once; every later paint, hover and press repaints
    // included, copies from memory.
    if (!m_dcSnapshot.GetSafeHdc()) {
        m_dcSnapshot.CreateCompatibleDC(&parentDC);
        m_bmpSnapshot.CreateCompatibleBitmap(&parentDC, width, height);
        m_pOldSnapshotBitmap = m_dcSnapshot.SelectObject(&m_bmpSnapshot);
        m_dcSnapshot.BitBlt(0, 0, width, height, &parentDC, place.left, place.top, SRCCOPY);
    }
    pDC->BitBlt(0, 0, width, height, &m_dcSnapshot, 0, 0, SRCCOPY);
    // A button can paint before its parent has painted what lies behind it
    // (the focus that a dialog gives its first button as it opens, say):
    // those pixels are no background yet, so the snapshot serves this paint
    // only and the next one looks again.
    if (!ParentHasPainted(pParent->GetSafeHwnd(), place))
        DropSnapshot();
}

bool CSkinButton::ParentHasPainted(HWND hParent, const CRect& place) {
    if (!::IsWindowVisible(hParent))
        return false;
    HRGN pending = ::CreateRectRgn(0, 0, 0, 0);
    // GetUpdateRgn needs an existing region to fill, hence the empty one above. Its result exceeds
    // NULLREGION only when something waits to be painted, and that counts only if it touches the
    // button's place.
    const bool stale =
        ::GetUpdateRgn(hParent, pending, FALSE) > NULLREGION && ::RectInRegion(pending, &place);
    ::DeleteObject(pending);
    return !stale;
}

DWORD CSkinButton::PaintBackground(CDC* pDC, CRect* pRect) {
    if (!m_bFlatLook && (m_bHasFocus || m_bDefaultButton)) {
        CBrush black(RGB(0, 0, 0));
        pDC->FrameRect(pRect, &black);
        // The caller's own rectangle shrinks, so that the border drawn next falls inside the black
        // frame instead of over it.
        pRect->DeflateRect(1, 1);
    }
    COLORREF back = m_colors[ColorNormalBack];
    if (m_bHot || m_bDown)
        back = m_colors[ColorHotBack];
    else if (m_bHasFocus)
        back = m_colors[ColorFocusBack];
    CBrush brush(back);
    pDC->FillRect(pRect, &brush);
    return 0;
}

DWORD CSkinButton::PaintBorder(CDC* pDC, CRect* pRect) {
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    if (m_bDown) {
        if (m_bFlatLook) {
            if (m_bHotBorder)
                pDC->Draw3dRect(pRect, shadow, highlight);
        } else {
            CBrush brush(shadow);
            pDC->FrameRect(pRect, &brush);
        }
        return 0;
    }
    if (m_bFlatLook) {
        if (m_bHot && m_bHotBorder)
            pDC->Draw3dRect(pRect, highlight, shadow);
        return 0;
    }
    const int l = pRect->left;
    const int t = pRect->top;
    const int r = pRect->right;
    const int b = pRect->bottom;
    CPen penHighlight(PS_SOLID, 0, highlight);
    CPen penLight(PS_SOLID, 0, ::GetSysColor(COLOR_3DLIGHT));
    CPen penDarkShadow(PS_SOLID, 0, ::GetSysColor(COLOR_3DDKSHADOW));
    CPen penShadow(PS_SOLID, 0, shadow);
    // LineTo leaves out its end point and later pens overwrite earlier ones, so the order settles
    // the corners. In a rectangle from 0 to 10, the highlight covers (0,9) and (9,0), and the dark
    // shadow then takes both.
    CGdiObject* pOldPen = pDC->SelectObject(&penHighlight);
    pDC->MoveTo(l, b - 1);
    pDC->LineTo(l, t);
    pDC->LineTo(r, t);
    pDC->SelectObject(&penLight);
    pDC->MoveTo(l + 1, b - 1);
    pDC->LineTo(l + 1, t + 1);
    pDC->LineTo(r, t + 1);
    pDC->SelectObject(&penDarkShadow);
    pDC->MoveTo(l, b - 1);
    pDC->LineTo(r - 1, b - 1);
    pDC->LineTo(r - 1, t - 1);
    pDC->SelectObject(&penShadow);
    pDC->MoveTo(l + 1, b - 2);
    pDC->LineTo(r - 2, b - 2);
    pDC->LineTo(r - 2, t);
    // The old pen goes back before the local pens are destroyed, since a selected pen cannot be
    // deleted.
    pDC->SelectObject(pOldPen);
    return 0;
}

void CSkinButton::PaintIcon(CDC* pDC, const RECT* pItemRect, BOOL bPressed, BOOL bDisabled) {
    // DrawItem calls this only with a hot icon present, so index 0 is a valid fallback when there
    // is no normal one.
    const int index = skinbutton::ChosenIcon(bPressed, m_bHot, m_icons[1].hIcon != nullptr);
    const ButtonIcon& icon = m_icons[index];
    CRect image;
    PlaceImage(pItemRect, bPressed, icon.width, icon.height, &image);
    const UINT flags = DST_ICON | (bDisabled ? DSS_DISABLED : 0);
    pDC->DrawState(image.TopLeft(), CSize(image.Width(), image.Height()), icon.hIcon, flags);
}

void CSkinButton::PlaceImage(const RECT* pItemRect, BOOL bPressed, DWORD width, DWORD height,
                             CRect* pImageRect) {
    // With the shift of (1, 1), a 32 by 32 icon in a 100 by 40 item at the origin starts at (34,
    // 4), and at (35, 5) while pressed.
    const skinbutton::ItemRect placed = skinbutton::PlacedImage(
        {pItemRect->left, pItemRect->top, pItemRect->right, pItemRect->bottom}, bPressed != FALSE,
        width, height, {m_ptPressShift.x, m_ptPressShift.y});
    *pImageRect = CRect(placed.left, placed.top, placed.right, placed.bottom);
}
