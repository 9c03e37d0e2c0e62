// A dialog made from a template of the executable's resources, run either
// modally with its own message loop or modelessly beside others.
#pragma once

#include "wnd.h"

class CDialogEx : public CWnd {
    DECLARE_DYNAMIC(CDialogEx)
public:
    explicit CDialogEx(UINT templateId, CWnd* pParent = nullptr);

    // Creates the dialog and pumps messages until EndDialog; returns the
    // value given to EndDialog, or -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    // Creates the dialog modelessly; the caller's message loop serves it.
    virtual BOOL Create(UINT templateId, CWnd* pParent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange() {}
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(UINT templateId, CWnd* pParent);
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Dispatches the thread's messages until EndDialog or a quit request.
    void RunModalLoop();

    UINT m_nTemplateId;
    bool m_bInModalLoop = false;
    bool m_bEndModal = false;
    int m_nModalResult = -1;
};
