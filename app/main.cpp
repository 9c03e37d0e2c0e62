// The program entry of TavemoKelvarn.exe: it hands over to the application
// object theApp.
#include "framework/win_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return AfxWinMain(instance);
}
