/*
 * Paints owner-drawn buttons by routing a reflected WM_DRAWITEM to the virtual DrawItem; other
 * notifications go to CWnd.
 */
#include "button.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

BEGIN_MESSAGE_MAP(CButton, CWnd)
END_MESSAGE_MAP()

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        // TRUE marks the message as handled.
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
