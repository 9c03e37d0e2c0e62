/*
 * Registers the application object as it is constructed, lets AfxWinMain take it through start-up,
 * message loop and exit, and empties the temporary object maps after each message.
 */
#include "win_app.h"

#include "dialog_ex.h"
#include "gdi.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

namespace {

CWinApp* g_pApp = nullptr;

} // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    // Another object may have taken the slot since; only the registered one clears it.
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

void CWinApp::SetRegistryKey(const char* companyKey) {
    // Settings would live under this key; the program stores none.
    m_pszRegistryKey = companyKey;
}

int CWinApp::Run() {
    MSG msg;
    // Ends the loop on WM_QUIT (0) and on failure (-1) alike.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!CWnd::WalkPreTranslateTree(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DropTemporaryObjects();
    }
    return ExitInstance();
}

void DropTemporaryObjects() {
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
}

int AfxWinMain(HINSTANCE instance) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->m_hInstance = instance;
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
