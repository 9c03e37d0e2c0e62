// webkit-host PORT
//
// Draws pages for one browser control of a program running under Wine. The
// control listens on 127.0.0.1:PORT and hands the launch token over in the
// environment variable TK_ENGINE_TOKEN; the host proves it in its first
// line once it can draw, then lives until the channel closes.
#include "control_channel.h"
#include "embedded_view.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kTokenVariable[] = "TK_ENGINE_TOKEN";

gboolean QuitMainLoop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// The host's window lives inside a window of another program, which may go
// away at any moment, with the host's window inside it. Requests on the
// windows that are gone then fail; the host ends cleanly instead of dying.
// Other errors are the toolkit's own, which it expects while it probes the
// display, and are let pass.
int OnXError(Display*, XErrorEvent* error) {
    static bool quitting = false;
    if (error->error_code == BadWindow && !quitting) {
        quitting = true;
        std::fprintf(stderr, "webkit-host: the host window is gone; ending\n");
        g_idle_add(&QuitMainLoop, nullptr);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    long long port = 0;
    if (argc != 2 || !engine::ParseInteger(argv[1], 1, 65535, port)) {
        std::fprintf(stderr, "usage: webkit-host PORT\n");
        return 2;
    }
    const char* tokenValue = std::getenv(kTokenVariable);
    const std::string token = tokenValue ? tokenValue : "";
    // The page engine's own processes must not inherit the token.
    unsetenv(kTokenVariable);
    setenv("GDK_BACKEND", "x11", 1);

    ControlChannel channel;
    std::string error;
    // Connected first, so that a host that cannot draw is refused at once
    // when it closes the channel without its hello.
    if (!channel.Connect(static_cast<int>(port), error)) {
        std::fprintf(stderr, "webkit-host: cannot reach the control: %s\n", error.c_str());
        return 1;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "webkit-host: no X display\n");
        return 1;
    }
    channel.SayHello(token);
    XSetErrorHandler(&OnXError);

    EmbeddedView view(channel);
    channel.Listen(
        [&view](const engine::Message& command) {
            if (command.verb == "quit")
                gtk_main_quit();
            else
                view.Execute(command);
        },
        [] { gtk_main_quit(); });
    gtk_main();
    return 0;
}
