#include "game_layout.h"

#include "res/resource.h"

#include <algorithm>
#include <limits>

namespace gamelayout {

namespace {

// Title buttons flush right without gaps; the link and menu buttons further
// left at a pitch of 40 with an 18-pixel gap before the title buttons.
struct Anchor {
    std::int32_t id;
    std::int32_t fromRight;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

constexpr std::array<Anchor, kAnchoredButtonCount> kAnchors = {{
    {IDC_BTN_TOTRAY, 112, 0, 28, 22},
    {IDC_BTN_MINIMIZE, 84, 0, 28, 22},
    {IDC_BTN_MAXRESTORE, 56, 0, 28, 22},
    {IDC_BTN_EXIT, 28, 0, 28, 22},
    {IDC_BTN_MENU, 168, 4, 38, 18},
    {IDC_BTN_SERVICE, 208, 4, 38, 18},
    {IDC_BTN_FORUM, 248, 4, 38, 18},
    {IDC_BTN_HOME, 288, 4, 38, 18},
    {IDC_BTN_PAY, 328, 4, 38, 18},
}};

// Differences of two coordinates can leave the 32-bit range; they are
// taken in 64 bits and held at its ends.
std::int32_t Saturated(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The extent from `low` to `high`; none when they are the wrong way round.
std::int64_t Extent(std::int32_t low, std::int32_t high) {
    return std::max<std::int64_t>(std::int64_t{high} - low, 0);
}

Place PlaceOf(const Anchor& anchor, std::int32_t rightEdge) {
    return {Saturated(std::int64_t{rightEdge} - anchor.fromRight), anchor.y, anchor.width,
            anchor.height};
}

} // namespace

Place InitialPlace(const Edges& workArea) {
    const std::int64_t areaWidth = Saturated(Extent(workArea.left, workArea.right));
    const std::int64_t areaHeight = Saturated(Extent(workArea.top, workArea.bottom));
    const std::int64_t width = (3 * areaWidth) / 4;
    const auto height = static_cast<std::int64_t>(static_cast<double>(width) * 0.65);
    return {Saturated((areaWidth - width) / 2), Saturated((areaHeight - height) / 2),
            Saturated(width), Saturated(height)};
}

std::array<ControlPlace, kAnchoredButtonCount> AnchoredButtons(std::int32_t rightEdge) {
    std::array<ControlPlace, kAnchoredButtonCount> places{};
    for (int i = 0; i < kAnchoredButtonCount; ++i)
        places[i] = {kAnchors[i].id, PlaceOf(kAnchors[i], rightEdge)};
    return places;
}

Place AnchoredButton(std::int32_t id, std::int32_t rightEdge) {
    const auto* anchor = std::find_if(kAnchors.begin(), kAnchors.end(),
                                      [id](const Anchor& a) { return a.id == id; });
    return anchor == kAnchors.end() ? Place{} : PlaceOf(*anchor, rightEdge);
}

Place MaximizedPlace(std::int32_t cx, std::int32_t cy, std::int32_t fullScreenWidth,
                     std::int32_t workAreaBottom) {
    return {0, 0, std::min(cx, fullScreenWidth), std::min(cy, workAreaBottom)};
}

Place ViewPlace(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t bandHeight) {
    return {0, bandHeight, clientWidth, Saturated(Extent(bandHeight, clientHeight))};
}

} // namespace gamelayout
