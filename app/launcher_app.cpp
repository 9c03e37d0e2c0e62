#include "launcher_app.h"

#include "browser/document_mode.h"
#include "controls/window_messages.h"
#include "engine-control/engine_factory.h"
#include "launcher/launcher_dlg.h"

#include <ole2.h>

BEGIN_MESSAGE_MAP(CLauncherApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CLauncherApp::CLauncherApp() : CWinApp(nullptr) {}

CLauncherApp theApp;

BOOL CLauncherApp::InitInstance() {
    CWinApp::InitInstance();

    // The page engine starts before anything else: it is in, its helpers
    // running, by the time the portal asks for its page. Held until the
    // dialog ends.
    UsePageEngineForViews();
    std::shared_ptr<void> pageEngine = StartPageEngineEarly();

    // Where the platform's control draws the pages, it draws them as a
    // browser of today does; the setting is the user's own, for this
    // executable only. A failure leaves the control's old mode.
    UseNewestDocumentMode();

    CShellManager* pShellManager = new CShellManager;
    SetRegistryKey("Local AppWizard-Generated Applications");

    // Nothing waits on the event; it marks that the program runs.
    CreateEventA(nullptr, FALSE, FALSE, kTitleText);

    // The browser controls of both windows are OLE objects living on this
    // thread, so the thread joins a single-threaded apartment before any
    // window exists.
    const HRESULT ole = OleInitialize(nullptr);
    {
        CLauncherDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        delete pShellManager;
        m_pMainWnd = nullptr;
    }
    pageEngine.reset();
    if (SUCCEEDED(ole))
        OleUninitialize();
    return FALSE;
}
