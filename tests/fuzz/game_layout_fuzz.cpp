// Fuzz entry of the game window's layout arithmetic. The input gives a
// work area, a client area, a band height, the sizes a maximised window is
// offered and the right edge the buttons are anchored to, each any 32-bit
// value. The results must be free of overflow and keep the layout's
// promises, checked in 64-bit arithmetic.
#include "tests/fuzz/fuzz_entry.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_properties.h"

#include "game/game_layout.h"
#include "res/resource.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

using gamelayout::Place;

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

std::int64_t Clamp(std::int64_t value) {
    return std::clamp(value, kMin, kMax);
}

// Three quarters of the area's width, 0.65 of that as the height, both
// truncated, centred in an area of that size; an inverted area is empty.
bool InitialPlaceHolds(const gamelayout::Edges& area) {
    const Place place = gamelayout::InitialPlace(area);
    const std::int64_t areaWidth =
        std::clamp<std::int64_t>(std::int64_t{area.right} - area.left, 0, kMax);
    const std::int64_t areaHeight =
        std::clamp<std::int64_t>(std::int64_t{area.bottom} - area.top, 0, kMax);
    const std::int64_t width = 3 * areaWidth / 4;
    const std::int64_t height = width * 65 / 100;
    TK_REQUIRE(place.width == width);
    TK_REQUIRE(place.height == height);
    TK_REQUIRE(place.x == (areaWidth - width) / 2);
    TK_REQUIRE(place.y == (areaHeight - height) / 2);
    // Centred across: as much room on either side, give or take a pixel.
    TK_REQUIRE(place.x >= 0 && std::int64_t{place.x} + place.width <= areaWidth);
    return true;
}

// Each button keeps its distance from the right edge; at the far left of
// the coordinate range its place stops at the smallest coordinate.
bool AnchoredButtonsHold(std::int32_t rightEdge) {
    constexpr std::int32_t kReference = 10000;
    const auto buttons = gamelayout::AnchoredButtons(rightEdge);
    const auto reference = gamelayout::AnchoredButtons(kReference);
    for (int i = 0; i < gamelayout::kAnchoredButtonCount; ++i) {
        const Place place = buttons[i].place;
        const Place at = reference[i].place;
        TK_REQUIRE(buttons[i].id == reference[i].id);
        TK_REQUIRE(gamelayout::AnchoredButton(buttons[i].id, rightEdge) == place);
        TK_REQUIRE(place.y == at.y && place.width == at.width && place.height == at.height);
        TK_REQUIRE(place.x == Clamp(std::int64_t{at.x} - kReference + rightEdge));
        TK_REQUIRE(std::int64_t{place.x} + place.width <=
                   std::max<std::int64_t>(rightEdge, kMin + place.width));
    }
    TK_REQUIRE(gamelayout::AnchoredButton(IDC_BTN_EXIT, rightEdge).x + std::int64_t{28} ==
               std::max<std::int64_t>(rightEdge, kMin + 28));
    TK_REQUIRE(gamelayout::AnchoredButton(0, rightEdge) == Place{});
    return true;
}

bool MaximizedPlaceHolds(std::int32_t cx, std::int32_t cy, std::int32_t fullScreenWidth,
                         std::int32_t workAreaBottom) {
    const Place place = gamelayout::MaximizedPlace(cx, cy, fullScreenWidth, workAreaBottom);
    TK_REQUIRE(place.x == 0 && place.y == 0);
    TK_REQUIRE(place.width <= cx && place.width <= fullScreenWidth);
    TK_REQUIRE(place.width == cx || place.width == fullScreenWidth);
    TK_REQUIRE(place.height <= cy && place.height <= workAreaBottom);
    TK_REQUIRE(place.height == cy || place.height == workAreaBottom);
    return true;
}

// The page fills the client area below the band, never with a negative
// height.
bool ViewPlaceHolds(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t band) {
    const Place place = gamelayout::ViewPlace(clientWidth, clientHeight, band);
    TK_REQUIRE(place.x == 0 && place.y == band && place.width == clientWidth);
    const std::int64_t below = std::int64_t{clientHeight} - band;
    TK_REQUIRE(place.height == std::clamp<std::int64_t>(below, 0, kMax));
    return true;
}

} // namespace

bool GameLayoutPropertiesHold(const std::uint8_t* data, std::size_t size) {
    fuzzinput::ByteReader input(data, size);
    const gamelayout::Edges area{input.I32(), input.I32(), input.I32(), input.I32()};
    TK_REQUIRE(InitialPlaceHolds(area));
    TK_REQUIRE(AnchoredButtonsHold(input.I32()));
    const std::int32_t cx = input.I32();
    const std::int32_t cy = input.I32();
    TK_REQUIRE(MaximizedPlaceHolds(cx, cy, input.I32(), input.I32()));
    const std::int32_t clientWidth = input.I32();
    const std::int32_t clientHeight = input.I32();
    TK_REQUIRE(ViewPlaceHolds(clientWidth, clientHeight, input.I32()));
    return true;
}

TK_FUZZ_ENTRY(GameLayoutPropertiesHold)
