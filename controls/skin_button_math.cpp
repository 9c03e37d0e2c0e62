/*
 * Computes the button's hover colour, icon position and icon choice from the arguments alone, with
 * no state kept between calls.
 */
#include "skin_button_math.h"

#include <algorithm>

namespace skinbutton {

namespace {

constexpr std::uint32_t kBrightenStep = 30;

std::uint32_t StepFor(std::uint32_t channel) {
    // A channel of 225 still gets the full 30, while 226 gets 29 and 255 gets 0.
    return channel + kBrightenStep <= 255 ? kBrightenStep : 255 - channel;
}

} // namespace

PackedColor BrightenedColor(PackedColor color) {
    const std::uint32_t red = color & 0xFF;
    const std::uint32_t green = (color >> 8) & 0xFF;
    const std::uint32_t blue = (color >> 16) & 0xFF;
    // The smallest step serves all three: (200, 230, 100) allows 30, 25 and 30, so it becomes
    // (225, 255, 125). A colour with one channel at 255 stays as it is.
    const std::uint32_t step = std::min({StepFor(red), StepFor(green), StepFor(blue)});
    return (red + step) | (green + step) << 8 | (blue + step) << 16;
}

ItemRect PlacedImage(const ItemRect& item, bool pressed, std::uint32_t width, std::uint32_t height,
                     Shift pressShift) {
    ItemRect image = item;
    // Signed arithmetic on purpose: an icon wider than the item gives a
    // negative difference, and C++ division truncates it toward zero.
    image.left += (image.right - image.left - static_cast<std::int32_t>(width)) / 2;
    // An icon 13 high in an item of 10 gives -3 / 2 = -1, so it starts one pixel above.
    image.top += (image.bottom - image.top - static_cast<std::int32_t>(height)) / 2;
    if (pressed) {
        image.left += pressShift.dx;
        image.right += pressShift.dx;
        image.top += pressShift.dy;
        image.bottom += pressShift.dy;
    }
    return image;
}

int ChosenIcon(bool pressed, bool hot, bool hasNormalIcon) {
    if (pressed || hot)
        return 0;
    return hasNormalIcon ? 1 : 0;
}

} // namespace skinbutton
