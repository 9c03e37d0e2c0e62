// The game window's size and layout arithmetic, free of any platform
// header: where the window opens, where its controls go for a client
// width, and how far a maximised window may grow.
#pragma once

#include <array>
#include <cstdint>

namespace gamelayout {

// A rectangle as the platform gives it: right and bottom exclusive.
struct Edges {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct Place {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    friend bool operator==(const Place&, const Place&) = default;
};

// Three quarters of the work area's width, and 0.65 of that as the height,
// both truncated. The offsets centre the window in a work area of that
// size but are counted from the screen's origin, so a taskbar on the left
// or at the top leaves the window off centre by the taskbar's size. An
// inverted work area counts as empty.
Place InitialPlace(const Edges& workArea);

struct ControlPlace {
    std::int32_t id;
    Place place;
};

constexpr int kAnchoredButtonCount = 9;

// The nine command and link buttons, anchored to the client area's right
// edge; in the order the window sets them up: to-tray, minimise,
// maximise/restore, exit, then menu, service, forum, home, pay. A button
// that would start left of the smallest coordinate starts there.
std::array<ControlPlace, kAnchoredButtonCount> AnchoredButtons(std::int32_t rightEdge);

// The place of one of the nine buttons; its id must be one of them.
Place AnchoredButton(std::int32_t id, std::int32_t rightEdge);

// A maximised window is held at the screen's origin, no wider than the
// full-screen client width and no taller than the work area's bottom
// coordinate (the bottom, not the height).
Place MaximizedPlace(std::int32_t cx, std::int32_t cy, std::int32_t fullScreenWidth,
                     std::int32_t workAreaBottom);

// The page below the band fills the rest of the client area; a client area
// lower than the band (a minimised window has none) gives height 0.
Place ViewPlace(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t bandHeight);

} // namespace gamelayout
