// The arithmetic of the skinned button's look, free of any platform header:
// the lighter hot colour, where the icon goes and which icon shows.
#pragma once

#include <cstdint>

namespace skinbutton {

// A colour as the platform packs it: red in the low byte, then green, then
// blue.
using PackedColor = std::uint32_t;

// Lightens all three channels by the same step (30, or less so that no
// channel passes 255), which keeps the hue; the top byte comes out 0.
PackedColor BrightenedColor(PackedColor color);

struct ItemRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    friend bool operator==(const ItemRect&, const ItemRect&) = default;
};

struct Shift {
    std::int32_t dx;
    std::int32_t dy;
};

// Centres an icon of the recorded size in the item: only the top-left
// corner moves, the right and bottom edges stay the item's. Halving
// truncates toward zero, so an icon larger than the item overhangs by the
// smaller half on the left and top. A pressed button moves everything by
// `pressShift`.
ItemRect PlacedImage(const ItemRect& item, bool pressed, std::uint32_t width, std::uint32_t height,
                     Shift pressShift);

// Index of the icon record to draw: 0 (hot) while pressed or hot, else 1
// (normal) when there is a normal icon, else 0.
int ChosenIcon(bool pressed, bool hot, bool hasNormalIcon);

} // namespace skinbutton
