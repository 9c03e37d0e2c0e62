#include "portal_rows.h"

#include "program_run.h"
#include "win_test_support.h"

#include "framework/command_ids.h"

namespace wintest {

namespace {

// A button is taller than this; an edge of the view's art is not.
constexpr int kButtonMinHeight = 8;

} // namespace

bool IsGold(COLORREF c) {
    return GetRValue(c) > 0xB0 && GetGValue(c) > 0x80 && GetBValue(c) < 0x80;
}

std::vector<int> GoldRows(int height, const std::function<COLORREF(int)>& pixel) {
    std::vector<int> rows;
    int runStart = -1;
    for (int y = 0; y <= height; ++y) {
        const bool gold = y < height && IsGold(pixel(y));
        if (gold && runStart < 0)
            runStart = y;
        if (!gold && runStart >= 0) {
            if (y - runStart >= kButtonMinHeight)
                rows.push_back((runStart + y) / 2);
            runStart = -1;
        }
    }
    return rows;
}

std::vector<int> PortalServerRows(HWND launcher) {
    const HWND view = launcher ? GetDlgItem(launcher, AFX_IDW_PANE_FIRST) : nullptr;
    if (!launcher || !IsWindowVisible(launcher) || !view || !IsWindowVisible(view))
        return {};
    const POINT column = OnWindow(launcher, {kPortalView.left + kEnterColumn, kPortalView.top});
    return GoldRows(kPortalView.bottom - kPortalView.top,
                    [&](int y) { return ScreenPixel(column.x, column.y + y); });
}

} // namespace wintest
