// The application object: creates the start-up event and runs the launcher
// window, whose modal loop is the program's only message loop.
#pragma once

#include "framework/win_app.h"

class CLauncherApp : public CWinApp {
public:
    CLauncherApp();
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CLauncherApp theApp;
