// webkit-host PORT
// webkit-host --waiting FOLDER [SECONDS] [--portal URL] [--fresh-for MS]
//
// Draws the pages of every browser control of a program running under Wine.
// The control listens on 127.0.0.1:PORT and hands the launch token over in
// the environment variable TK_ENGINE_TOKEN, which the host takes out of its
// environment at once; the two prove it to each other as the channel opens
// (engine-protocol/channel_proof.h), once the host has a display, and the
// host then lives until the channel closes or it is told to quit. The
// user's profile has one engine at a time: the engine of a second copy of
// the program hands that copy to the engine already running and ends, and
// the running one then lives until every copy it draws for has left.
//
// With --waiting, the program's start script starts the engine at the same
// time as Wine, with the token the program gets too (a file of its own in
// FOLDER, read and removed at once): the engine gets its renderer going
// and opens the profile while Wine starts, and learns the control's port
// in FOLDER (port_rendezvous.h). It ends by itself when no program came
// for it within SECONDS (20 unless given). Meanwhile it loads the
// operator's portal (URL, the build's portal unless given; none when
// empty) and holds it for the program's first view for MS after its answer
// (portal_preload.h).
#include "graphics_driver.h"
#include "webkit-host/channel/control_channel.h"
#include "webkit-host/channel/launch_token.h"
#include "webkit-host/channel/port_rendezvous.h"
#include "webkit-host/profile/engine_profile.h"
#include "webkit-host/profile/profile_folders.h"
#include "webkit-host/profile/profile_owner.h"
#include "webkit-host/profile/programs.h"

#include "operator_hosts.h"
#include "engine-protocol/engine_timing.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char kTokenVariable[] = "TK_ENGINE_TOKEN";
// A second copy's engine waits for the profile's owner as long as the copy's
// control waits for it to be admitted; a new engine waits again. An owner
// that has not answered for as long as its own programs wait for a pong,
// counted from when it was asked, is stopped or stuck, and its programs
// replace it too: the engine that asked ends it and takes the profile,
// while its control still waits. It asks again this soon when the owner
// was on its way out.
constexpr gint64 kOwnerAnswerLimitUs = gint64{engine::kAnswerLimitMs} * 1000;
constexpr gulong kJoinRetryUs = 100 * 1000;

// When the control began to wait for this engine, and for how long it
// waits: one that started the engine waits longer than one that found it
// waiting.
gint64 g_controlWaitsSince = 0;
gint64 g_controlWaitUs = gint64{engine::kAdmitTimeoutMs} * 1000;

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

// How long an engine started ahead of its program waits for it, unless told.
constexpr long long kDefaultWaitSeconds = 20;
constexpr long long kMaxWaitSeconds = 600;
// How long the portal loaded ahead stays fresh unless told; at most less than
// the time a view's page waits for its control's go (response_gate.h), so
// that a page nobody took never goes on by itself.
constexpr long long kDefaultFreshForMs = 8000;
constexpr long long kMaxFreshForMs = 9000;

struct Arguments {
    long long port = 0; // the control's, or 0 for an engine that waits
    std::string folder; // where it waits
    long long waitSeconds = kDefaultWaitSeconds;
    std::string portal = TK_PORTAL_URL;
    long long freshForMs = kDefaultFreshForMs;
};

// The options after the folder of an engine that waits.
bool ParseWaitingOptions(int argc, char** argv, Arguments& arguments) {
    int next = 3;
    if (next < argc && argv[next][0] != '-' &&
        !engine::ParseInteger(argv[next++], 1, kMaxWaitSeconds, arguments.waitSeconds))
        return false;
    for (; next + 1 < argc; next += 2) {
        const std::string option = argv[next];
        if (option == "--portal")
            arguments.portal = argv[next + 1];
        else if (option != "--fresh-for" ||
                 !engine::ParseInteger(argv[next + 1], 0, kMaxFreshForMs, arguments.freshForMs))
            return false;
    }
    return next == argc;
}

bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    if (argc == 2 && engine::ParseInteger(argv[1], 1, 65535, arguments.port))
        return true;
    if (argc >= 3 && std::string(argv[1]) == "--waiting" && argv[2][0] == '/' &&
        ParseWaitingOptions(argc, argv, arguments)) {
        arguments.folder = argv[2];
        return true;
    }
    std::fprintf(stderr, "usage: webkit-host PORT\n"
                         "       webkit-host --waiting FOLDER [SECONDS] [--portal URL] "
                         "[--fresh-for MS]\n");
    return false;
}

// Where the media framework's libav plugin is installed as well as the
// good set, its mp3 decoders outrank the good set's own, which decodes the
// same files in less than half the time: the good set's is ranked just
// above the highest rank a plugin takes for itself, libav's staying as a
// fallback. The renderers inherit this; what the user ranks comes after
// and wins.
void KeepMp3WithItsQuickDecoder() {
    std::string ranks = "mpg123audiodec:257";
    if (const char* own = getenv("GST_PLUGIN_FEATURE_RANK"); own && *own)
        ranks += std::string(",") + own;
    setenv("GST_PLUGIN_FEATURE_RANK", ranks.c_str(), 1);
}

void PrepareEnvironment() {
    setenv("GDK_BACKEND", "x11", 1);
    // Every view draws in software (no graphics hardware is assumed), so
    // the engine is told before it starts: it then spares itself probing
    // the display's graphics stack, a good part of its start-up.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // A box of a page that scrolls shows its scroll bar all the time, as
    // the platform's control draws it, not an indicator that appears only
    // under the pointer. The pages' renderers take it from here too.
    setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    KeepMp3WithItsQuickDecoder();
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
    const GraphicsDriverKeptOut driverless;
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "webkit-host: no X display\n");
        return false;
    }
    XSetErrorHandler(&OnXError);
    return true;
}

enum class Handing {
    kHanded, // the profile's owner draws for the control
    kOwner,  // this engine owns the profile now
    kGaveUp, // the owner neither answered nor ended while the control waited
    kNoLock, // the profile's lock cannot be made: nobody may open the profile
};

// Whether the control on `port` still waits for its engine: it stops
// listening once one was admitted (the owner, which may have drawn for it
// before its answer was read) or once it gave up.
bool ControlWaits(int port) {
    ControlChannel probe;
    std::string error;
    return probe.Connect(port, error);
}

// The owner asked in `asked` answered nothing in all its time. Ends it,
// unless the control waits no more; false then.
bool EndStuckOwner(const ProfileOwner& owner, const ProfileOwner::Asked& asked, int port) {
    if (!ControlWaits(port)) {
        std::fprintf(stderr, "webkit-host: the control waits no more; the profile's engine "
                             "is left as it is\n");
        return false;
    }
    // A late owner that took the lock since then is not ended: it is asked
    // in its turn, with a time of its own.
    owner.EndOwner(asked.owner);
    return true;
}

// Hands the control on `port` to the engine that owns the profile, or takes
// the profile once its owner is gone. An owner that is busy or on its way
// out is waited for, one that answers nobody for all its time is ended
// first: the profile is never opened without its lock.
Handing HandOver(ProfileOwner& owner, int port, std::string& token,
                 const ProfileOwner::JoinHandler& onJoin, bool& waited) {
    const gint64 deadline = g_controlWaitsSince + g_controlWaitUs;
    for (waited = false; g_get_monotonic_time() < deadline; waited = true) {
        const ProfileOwner::Owning owning = owner.TryOwn(onJoin);
        if (owning != ProfileOwner::Owning::kOtherOwner)
            return owning == ProfileOwner::Owning::kOwner ? Handing::kOwner : Handing::kNoLock;
        const ProfileOwner::Asked asked = owner.Join(port, token, kOwnerAnswerLimitUs, deadline);
        switch (asked.joining) {
        case ProfileOwner::Joining::kJoined:
            return Handing::kHanded;
        case ProfileOwner::Joining::kNoAnswer:
            // Its time ran out only when the control's did not.
            if (g_get_monotonic_time() >= deadline)
                break;
            if (!EndStuckOwner(owner, asked, port))
                return Handing::kGaveUp;
            [[fallthrough]];
        case ProfileOwner::Joining::kNoOwner:
            // Gone, or going: its lock is free once it has closed the store.
            g_usleep(kJoinRetryUs);
            break;
        case ProfileOwner::Joining::kRefused:
            std::fprintf(stderr, "webkit-host: the profile's engine cannot reach the control\n");
            return Handing::kGaveUp;
        }
    }
    std::fprintf(stderr, "webkit-host: the profile's engine neither answers nor lets go\n");
    return Handing::kGaveUp;
}

// The engine's profile and the programs it draws for, once it owns the
// profile.
struct Drawing {
    explicit Drawing(const ProfileFolders& folders)
        : owner(folders.data), onJoin([this](int joiner, std::string& its) {
              return programs && programs->Join(joiner, its);
          }) {}
    ~Drawing() {
        programs.reset();
        profile.reset();
    }
    void Begin(const ProfileFolders& folders) {
        profile = std::make_unique<EngineProfile>(folders);
        programs = std::make_unique<Programs>(*profile);
    }

    ProfileOwner owner;
    ProfileOwner::JoinHandler onJoin;
    std::unique_ptr<EngineProfile> profile;
    std::unique_ptr<Programs> programs;
};

void SayNoProfile() {
    std::fprintf(stderr, "webkit-host: without the profile's lock no engine may open the "
                         "profile; this one draws nothing\n");
}

// The control refuses a connection that stays silent for long: an engine
// that waited for the profile's owner connects again. False when the
// control no longer listens.
bool Reconnect(std::unique_ptr<ControlChannel>& channel, int port) {
    channel = std::make_unique<ControlChannel>();
    std::string error;
    if (channel->Connect(port, error))
        return true;
    std::fprintf(stderr, "webkit-host: the control no longer waits: %s\n", error.c_str());
    return false;
}

// Draws for the control at the other end of `channel`, on `port`, unless
// the profile's owner draws for it. False when this engine has nothing to
// draw for, having handed the control over or given up on the owner.
bool ServeControl(Drawing& drawing, const ProfileFolders& folders,
                  std::unique_ptr<ControlChannel> channel, int port, std::string& token) {
    if (!drawing.programs) {
        bool waited = false;
        const Handing handing = HandOver(drawing.owner, port, token, drawing.onJoin, waited);
        if (handing == Handing::kNoLock)
            SayNoProfile();
        if (handing != Handing::kOwner || (waited && !Reconnect(channel, port))) {
            ForgetLaunchToken(token);
            return false;
        }
        drawing.Begin(folders);
    }
    drawing.programs->Serve(std::move(channel), token);
    return true;
}

// Draws for the control, and for any copy of the program that joins, until
// each has closed its channel or said quit.
int Serve(std::unique_ptr<ControlChannel> channel, const ProfileFolders& folders, int port,
          std::string& token) {
    Drawing drawing(folders);
    if (ServeControl(drawing, folders, std::move(channel), port, token))
        gtk_main();
    return 0;
}

// The wait of an engine started ahead of its program is over: `port` is the
// program's, or 0 when no program came. The engine ends with the wait only
// when it draws for nobody else: a copy that joined it meanwhile keeps it.
void EndWait(Drawing& drawing, const ProfileFolders& folders, int port, std::string& token,
             int& status) {
    g_controlWaitsSince = g_get_monotonic_time();
    g_controlWaitUs = gint64{engine::kAdoptTimeoutMs} * 1000;
    if (port != 0) {
        auto channel = std::make_unique<ControlChannel>();
        std::string error;
        if (!channel->Connect(port, error)) {
            std::fprintf(stderr, "webkit-host: cannot reach the control: %s\n", error.c_str());
            status = 1;
        } else {
            ServeControl(drawing, folders, std::move(channel), port, token);
        }
    } else {
        std::fprintf(stderr, "webkit-host: no program came for this engine\n");
    }
    // Without the profile it has nobody to draw for: it handed the program
    // over, or could not reach it.
    if (drawing.programs)
        drawing.programs->Arrived();
    else
        gtk_main_quit();
}

// Gets ready while the program starts, then serves it as above; ends when
// no program came in time and no other copy joined meanwhile.
int ServeWhenAdopted(const ProfileFolders& folders, PortRendezvous& rendezvous,
                     const Arguments& arguments, std::string& token) {
    Drawing drawing(folders);
    // Another engine that owns the profile draws for the program then: this
    // one only hands it over.
    const ProfileOwner::Owning owning = drawing.owner.TryOwn(drawing.onJoin);
    if (owning == ProfileOwner::Owning::kNoLock) {
        SayNoProfile();
        return 1;
    }
    if (owning == ProfileOwner::Owning::kOwner) {
        drawing.Begin(folders);
        drawing.programs->Expect();
        drawing.profile->StartSpareView(arguments.portal, static_cast<guint>(arguments.freshForMs));
    }
    int status = 0;
    rendezvous.Await(
        static_cast<guint>(arguments.waitSeconds * 1000),
        [&](int port) { EndWait(drawing, folders, port, token, status); },
        [&] { EndWait(drawing, folders, 0, token, status); });
    gtk_main();
    ForgetLaunchToken(token);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments))
        return 2;
    // Taken before anything else runs: the page engine's own processes must
    // not inherit it, and nobody may read it from the process later.
    std::string token = TakeLaunchToken(kTokenVariable);
    g_controlWaitsSince = g_get_monotonic_time();
    PrepareEnvironment();

    ProfileFolders profile;
    if (arguments.port == 0) {
        // Whatever ends the wait, the folder goes with it.
        PortRendezvous rendezvous(arguments.folder);
        ForgetLaunchToken(token);
        token = rendezvous.TakeToken();
        if (token.empty()) {
            std::fprintf(stderr, "webkit-host: no launch token to wait with\n");
            return 1;
        }
        if (!PrepareToDraw(profile))
            return 1;
        return ServeWhenAdopted(profile, rendezvous, arguments, token);
    }
    auto channel = std::make_unique<ControlChannel>();
    std::string error;
    // Connected first, so that a host that cannot draw is refused at once
    // when it closes the channel without its hello.
    if (!channel->Connect(static_cast<int>(arguments.port), error)) {
        std::fprintf(stderr, "webkit-host: cannot reach the control: %s\n", error.c_str());
        return 1;
    }
    if (!PrepareToDraw(profile))
        return 1;
    return Serve(std::move(channel), profile, static_cast<int>(arguments.port), token);
}
