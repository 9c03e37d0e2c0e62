/*
 * Runs a window built from a dialog template, either modelessly or inside a message loop of its
 * own. DoModal disables the owner, creates the window through CreateFromTemplate and pumps
 * messages in RunModalLoop until EndDialog raises the flag they share; only then is the window
 * hidden and destroyed and the stored result returned. Input is offered to the dialog manager
 * first, and commands without a handler in the dialog go on to the application.
 */
#include "dialog_ex.h"

#include "gdi.h"
#include "win_app.h"

IMPLEMENT_DYNAMIC(CDialogEx, CWnd)

BEGIN_MESSAGE_MAP(CDialogEx, CWnd)
ON_COMMAND(IDOK, &CDialogEx::OnOK)
ON_COMMAND(IDCANCEL, &CDialogEx::OnCancel)
END_MESSAGE_MAP()

namespace {

// Nesting depth of modal loops; temporary objects are dropped only by the
// outermost one, when no handler can still hold a pointer to them.
int g_modalDepth = 0;

} // namespace

CDialogEx::CDialogEx(UINT templateId, CWnd* pParent)
    : m_pParentWnd(pParent), m_nTemplateId(templateId) {}

INT_PTR CALLBACK CDialogEx::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    // FALSE leaves every other message to the dialog manager's default handling.
    if (message != WM_INITDIALOG)
        return FALSE;
    // The lookup goes by handle, so the window must already be attached to its object when
    // WM_INITDIALOG arrives. With no object found, TRUE lets the system set the default focus.
    auto* pDialog = static_cast<CDialogEx*>(CWnd::FromHandlePermanent(hWnd));
    return pDialog ? pDialog->OnInitDialog() : TRUE;
}

BOOL CDialogEx::CreateFromTemplate(UINT templateId, CWnd* pParent) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    const void* dialogTemplate = loaded ? LockResource(loaded) : nullptr;
    if (!dialogTemplate)
        return FALSE;
    m_nTemplateId = templateId;
    m_pParentWnd = pParent;
    HookNextCreate();
    HWND hWnd = CreateDialogIndirectParamW(instance, static_cast<LPCDLGTEMPLATEW>(dialogTemplate),
                                           pParent ? pParent->m_hWnd : nullptr, &DialogProc, 0);
    UnhookCreate();
    // A window that exists but was not attached to this object while being created counts as a
    // failure too.
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CDialogEx::Create(UINT templateId, CWnd* pParent) {
    return CreateFromTemplate(templateId, pParent);
}

INT_PTR CDialogEx::DoModal() {
    HWND hOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // An owner that was already disabled, perhaps by an outer dialog, must stay so afterwards;
    // hence its state is remembered.
    const bool ownerWasEnabled = hOwner && ::IsWindowEnabled(hOwner);
    if (ownerWasEnabled)
        ::EnableWindow(hOwner, FALSE);

    // Set before the window is created, because OnInitDialog may already call EndDialog. That call
    // then stores its result and the loop ends without fetching a message.
    m_bEndModal = false;
    m_nModalResult = -1;
    m_bInModalLoop = true;
    const bool created = CreateFromTemplate(m_nTemplateId, m_pParentWnd);
    if (created)
        RunModalLoop();
    m_bInModalLoop = false;

    // The owner is enabled before the dialog disappears; otherwise Windows could not activate it
    // and would bring some other window to the front.
    if (ownerWasEnabled)
        ::EnableWindow(hOwner, TRUE);
    if (!created)
        return -1;
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        DestroyWindow();
    }
    return m_nModalResult;
}

// After a quit request or a failed GetMessageW, DoModal returns the -1 set beforehand, unless
// EndDialog has stored a result.
void CDialogEx::RunModalLoop() {
    ++g_modalDepth;
    MSG msg;
    while (!m_bEndModal) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // Somebody asked the thread to quit: keep the request for the
            // loop outside this one.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1)
            break;
        if (!WalkPreTranslateTree(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (g_modalDepth == 1)
            DropTemporaryObjects();
    }
    --g_modalDepth;
}

void CDialogEx::EndDialog(int result) {
    if (m_bInModalLoop) {
        m_nModalResult = result;
        m_bEndModal = true;
        // Wake the loop in case the queue is empty.
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialogEx::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialogEx::UpdateData(BOOL) {
    DoDataExchange();
    return TRUE;
}

void CDialogEx::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialogEx::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialogEx::PreTranslateMessage(MSG* pMsg) {
    // Keyboard and mouse input goes through the dialog manager: tab
    // navigation, default and cancel buttons, mnemonics.
    const bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                       (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
    // IsDialogMessageW dispatches what it accepts, so TRUE here must keep the loop from
    // dispatching the message again.
    return input && ::IsDialogMessageW(m_hWnd, pMsg);
}

BOOL CDialogEx::OnCmdMsg(UINT id, int code) {
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    // Commands nobody in the dialog handles reach the application.
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code);
}
