// webkit-host PORT
//
// Draws the pages of every browser control of a program running under Wine.
// The control listens on 127.0.0.1:PORT and hands the launch token over in
// the environment variable TK_ENGINE_TOKEN; the host proves it in its first
// line once it has a display, then lives until the channel closes or it is
// told to quit.
#include "control_channel.h"
#include "launch_token.h"
#include "page_engine.h"
#include "profile_folders.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kTokenVariable[] = "TK_ENGINE_TOKEN";

// The host's windows live inside windows of another program, which may go
// away at any moment with a view's window inside it. Requests on windows
// that are gone then fail; that view is done, the others draw on. Other
// errors are the toolkit's own, which it expects while it probes the
// display.
int OnXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow)
        std::fprintf(stderr, "webkit-host: window %lx is gone\n", error->resourceid);
    return 0;
}

// The one argument: the control's port.
bool ParsePort(int argc, char** argv, long long& port) {
    if (argc == 2 && engine::ParseInteger(argv[1], 1, 65535, port))
        return true;
    std::fprintf(stderr, "usage: webkit-host PORT\n");
    return false;
}

void PrepareEnvironment() {
    setenv("GDK_BACKEND", "x11", 1);
    // Every view draws in software (no graphics hardware is assumed), so
    // the engine is told before it starts: it then spares itself probing
    // the display's graphics stack, a good part of its start-up.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // Named after the program, not after the path Wine started it by: the
    // toolkit names its folders and windows after this.
    g_set_prgname(kProgramName);
}

// What drawing needs: the profile and the display. False, said on the
// error output, when either is missing.
bool PrepareToDraw(ProfileFolders& profile) {
    std::string error;
    if (!MakeProfileFolders(profile, error)) {
        std::fprintf(stderr, "webkit-host: no profile: %s\n", error.c_str());
        return false;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "webkit-host: no X display\n");
        return false;
    }
    XSetErrorHandler(&OnXError);
    return true;
}

// Draws for the control until it closes the channel or says quit.
void Serve(ControlChannel& channel, const ProfileFolders& profile, std::string& token) {
    // Proves the token at once: the engine's helper processes start
    // meanwhile, and the control's first commands wait for them here.
    PageEngine engine(channel, profile);
    channel.SayHello(token);
    ForgetLaunchToken(token);
    channel.Listen(
        [&engine, &channel](const engine::Message& command) {
            // Answered from the main loop: a loop that is stuck says nothing,
            // and the control replaces the engine.
            if (command.verb == "quit")
                gtk_main_quit();
            else if (command.verb == "ping")
                channel.Send("pong");
            else
                engine.Execute(command);
        },
        [] { gtk_main_quit(); });
    gtk_main();
}

} // namespace

int main(int argc, char** argv) {
    long long port = 0;
    if (!ParsePort(argc, argv, port))
        return 2;
    // Taken before anything else runs: the page engine's own processes must
    // not inherit it, and nobody may read it from the process later.
    std::string token = TakeLaunchToken(kTokenVariable);
    PrepareEnvironment();

    ControlChannel channel;
    std::string error;
    // Connected first, so that a host that cannot draw is refused at once
    // when it closes the channel without its hello.
    if (!channel.Connect(static_cast<int>(port), error)) {
        std::fprintf(stderr, "webkit-host: cannot reach the control: %s\n", error.c_str());
        return 1;
    }
    ProfileFolders profile;
    if (!PrepareToDraw(profile))
        return 1;
    Serve(channel, profile, token);
    return 0;
}
