// webkit-host PORT
//
// Draws the pages of every browser control of a program running under Wine.
// The control listens on 127.0.0.1:PORT and hands the launch token over in
// the environment variable TK_ENGINE_TOKEN; the host proves it in its first
// line once it has a display, then lives until the channel closes or it is
// told to quit. The user's profile has one engine at a time: the engine of
// a second copy of the program hands that copy to the engine already
// running and ends, and the running one then lives until every copy it
// draws for has left.
#include "control_channel.h"
#include "launch_token.h"
#include "engine_profile.h"
#include "profile_folders.h"
#include "profile_owner.h"
#include "programs.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char kTokenVariable[] = "TK_ENGINE_TOKEN";
// A second copy's engine asks the profile's owner this often, this far
// apart, before it draws on its own.
constexpr int kJoinAttempts = 20;
constexpr gulong kJoinRetryUs = 100 * 1000;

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

// Hands the control on `port` to the engine that owns the profile, when
// there is one; the owner may be on its way out, and the profile is then
// this engine's to take. False when this engine owns the profile, or has to
// draw without it being anyone's.
bool HandedToOwner(ProfileOwner& owner, int port, std::string& token,
                   const ProfileOwner::JoinHandler& onJoin) {
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        if (owner.TryOwn(onJoin))
            return false;
        switch (owner.Join(port, token)) {
        case ProfileOwner::Joining::kJoined:
            return true;
        case ProfileOwner::Joining::kNoOwner:
            g_usleep(kJoinRetryUs);
            break;
        case ProfileOwner::Joining::kNoAnswer:
            // A hung engine holds the profile; the control is replacing it,
            // and the player must not wait for it.
            std::fprintf(stderr, "webkit-host: the profile's engine does not answer\n");
            return false;
        }
    }
    std::fprintf(stderr, "webkit-host: the profile's engine neither answers nor lets go\n");
    return false;
}

// Draws for the control, and for any copy of the program that joins, until
// each has closed its channel or said quit.
int Serve(std::unique_ptr<ControlChannel> channel, const ProfileFolders& folders, int port,
          std::string& token) {
    std::unique_ptr<Programs> programs;
    ProfileOwner owner(folders.data);
    const ProfileOwner::JoinHandler onJoin = [&programs](int joiner, std::string& its) {
        return programs && programs->Join(joiner, its);
    };
    if (HandedToOwner(owner, port, token, onJoin)) {
        ForgetLaunchToken(token);
        return 0;
    }
    EngineProfile profile(folders);
    programs = std::make_unique<Programs>(profile);
    programs->Serve(std::move(channel), token);
    gtk_main();
    programs.reset();
    return 0;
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

    auto channel = std::make_unique<ControlChannel>();
    std::string error;
    // Connected first, so that a host that cannot draw is refused at once
    // when it closes the channel without its hello.
    if (!channel->Connect(static_cast<int>(port), error)) {
        std::fprintf(stderr, "webkit-host: cannot reach the control: %s\n", error.c_str());
        return 1;
    }
    ProfileFolders profile;
    if (!PrepareToDraw(profile))
        return 1;
    return Serve(std::move(channel), profile, static_cast<int>(port), token);
}
