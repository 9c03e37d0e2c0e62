// The demo site's server list as the player sees it in the launcher: each
// row ends in a gold "Enter" button, found on the screen.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace wintest {

// The portal view's place in the launcher, and a column of the view
// through the left padding of the rows' gold buttons.
inline constexpr RECT kPortalView = {557, 334, 557 + 590, 334 + 408};
inline constexpr int kEnterColumn = 528;

bool IsGold(COLORREF c);
// The middles of the gold runs in a column `height` pixels tall, whose
// pixel `y` is `pixel(y)`: one per row.
std::vector<int> GoldRows(int height, const std::function<COLORREF(int)>& pixel);
// The vertical centres of the server rows in the launcher's portal view,
// from the view's top; none while the launcher or its view is hidden.
std::vector<int> PortalServerRows(HWND launcher);

} // namespace wintest
