// The application object: one global per program, entered by the program
// entry point.
#pragma once

#include "cmd_target.h"
#include "command_ids.h"

class CWnd;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // The program's own message loop, for applications whose InitInstance
    // returns TRUE.
    virtual int Run();

    void SetRegistryKey(const char* companyKey);
    void OnHelp() {}

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    const char* m_pszAppName = nullptr;
    const char* m_pszRegistryKey = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();

// Drops the temporary window and device-context objects and the stand-ins
// of deleted GDI objects. Message loops call it when idle, where no handler
// can still hold a pointer to them.
void DropTemporaryObjects();

// Runs the application object: InitInstance, then Run when it asks for it,
// then ExitInstance. Returns the process's exit code.
int AfxWinMain(HINSTANCE instance);

// The shell manager of the class library; nothing on this platform needs
// it, it only has to exist while the application runs.
class CShellManager {};
