// The launcher's outline and its two skinned buttons, read back from real
// regions and real screen pixels.
#include "launcher/launcher_dlg.h"
#include "launcher/mask_runs.h"
#include "launcher/window_shape.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

namespace {

// A bitmap's pixels as a bottom-up 32-bit copy, the form the run finder reads.
struct Pixels32 {
    int width = 0;
    int height = 0;
    // Rows are stored bottom first with no padding, because a 32-bit pixel already fills a DWORD.
    // The size is width * height.
    std::vector<DWORD> bits;
    // Takes y counted from the top and flips it to the stored order: in a bitmap 3 rows high, y 0
    // reads stored row 2. There is no range check, so callers must stay inside width and height.
    DWORD At(int x, int y) const {
        return bits[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                    static_cast<size_t>(x)];
    }
    bool Opaque(int x, int y) const {
        const DWORD p = At(x, y);
        // One channel above 16 is enough: 0x110000 counts as opaque, 0x101010 does not. The top
        // byte is ignored.
        return (p & 0xFF) > 16 || ((p >> 8) & 0xFF) > 16 || ((p >> 16) & 0xFF) > 16;
    }
};

// Converts a bitmap of whatever depth to 32 bits per pixel. The bitmap must not be selected into a
// device context at the time, or GetDIBits cannot read it.
Pixels32 ReadBitmap(HBITMAP bitmap) {
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof bm, &bm);
    Pixels32 out{bm.bmWidth, bm.bmHeight, {}};
    out.bits.resize(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
    BITMAPINFO bmi = {};
    // The positive height asks for bottom-up rows, which Pixels32::At relies on. A negative height
    // would turn every lookup upside down.
    bmi.bmiHeader = {
        sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), out.bits.data(), &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return out;
}

// Every pixel that a region covers, as a width x height grid.
std::vector<char> Coverage(HRGN region, int width, int height) {
    std::vector<char> covered(static_cast<size_t>(width * height), 0);
    // The first call, without a buffer, only returns the number of bytes needed; the second fills
    // the buffer.
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<BYTE> data(size);
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    GetRegionData(region, size, rgn);
    const auto* rects = reinterpret_cast<const RECT*>(rgn->Buffer);
    // Right and bottom edges are exclusive. An empty region has no rectangles and leaves the grid
    // all zero, and parts outside the grid are dropped without notice.
    for (DWORD i = 0; i < rgn->rdh.nCount; ++i)
        for (LONG y = rects[i].top; y < rects[i].bottom; ++y)
            for (LONG x = rects[i].left; x < rects[i].right; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height)
                    covered[static_cast<size_t>(y * width + x)] = 1;
    return covered;
}

class MaskBitmap {
public:
    // A failed load leaves the handle null. CBitmap owns the handle, so it lives only as long as
    // this object.
    MaskBitmap() { m_bitmap.LoadBitmap(IDB_LAUNCHER_MASK); }
    CBitmap m_bitmap;
};

TEST(WindowShapeTest, MaskRegionCoversExactlyTheWhitePixels) {
    MaskBitmap mask;
    ASSERT_TRUE(mask.m_bitmap.GetSafeHandle());
    const Pixels32 pixels = ReadBitmap(mask.m_bitmap);
    ASSERT_EQ(pixels.width, 1223);
    ASSERT_EQ(pixels.height, 869);
    CRgn region;
    ASSERT_TRUE(RegionFromMaskBitmap(mask.m_bitmap, region));
    const auto covered = Coverage(region, pixels.width, pixels.height);
    // Counts differences over all 1223 * 869 pixels and reports one total, rather than one failure
    // for each pixel.
    int mismatches = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            mismatches += covered[static_cast<size_t>(y * pixels.width + x)] != pixels.Opaque(x, y);
    EXPECT_EQ(mismatches, 0);
    // Coverage ignores whatever lies beyond the grid, so a region that is too wide or too tall
    // shows up only in its bounding box.
    RECT box = {};
    GetRgnBox(region, &box);
    EXPECT_LE(box.right, 1223);
    EXPECT_LE(box.bottom, 869);
}

// A 32-bit bitmap from rows of 'O' (white) and 'T' (black), top row first.
HBITMAP BitmapFromRows(const std::vector<const char*>& rows) {
    // The first row sets the width, so there must be at least one row and the others must be just
    // as long.
    const int width = static_cast<int>(strlen(rows[0]));
    const int height = static_cast<int>(rows.size());
    std::vector<DWORD> bits(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits[static_cast<size_t>(y * width + x)] =
                rows[static_cast<size_t>(y)][x] == 'O' ? 0xFFFFFF : 0;
    // CreateBitmap takes its rows top first, unlike the copies in Pixels32, so no flip is needed.
    // The caller must delete the returned handle.
    return CreateBitmap(width, height, 1, 32, bits.data());
}

TEST(WindowShapeTest, FourByThreeExampleGivesTheRegionOfItsRuns) {
    HBITMAP bitmap = BitmapFromRows({"TOOT", "OOOO", "OTOT"});
    CRgn region;
    ASSERT_TRUE(RegionFromMaskBitmap(bitmap, region));
    // Each run of white becomes a rectangle one row high: "TOOT" has white at x 1 and 2, giving
    // (1,0)-(3,1). "OOOO" gives one full-width run and "OTOT" gives two runs of one pixel.
    HRGN expected = CreateRectRgn(1, 0, 3, 1);
    for (const RECT& r : {RECT{0, 1, 4, 2}, RECT{0, 2, 1, 3}, RECT{2, 2, 3, 3}}) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(expected, expected, part, RGN_OR);
        // CombineRgn copies the area into `expected`, so each part can be deleted straight away.
        DeleteObject(part);
    }
    EXPECT_TRUE(EqualRgn(region, expected));
    DeleteObject(expected);
    DeleteObject(bitmap);
}

TEST(WindowShapeTest, AllBlackMaskGivesAnEmptyRegion) {
    HBITMAP bitmap = BitmapFromRows({"TTT", "TTT"});
    CRgn region;
    // A mask without white still succeeds and yields a valid but empty region, whereas a null mask
    // returns false and creates no region.
    ASSERT_TRUE(RegionFromMaskBitmap(bitmap, region));
    RECT box = {};
    EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
    DeleteObject(bitmap);
}

TEST(WindowShapeTest, NoMaskGivesNoRegion) {
    CRgn region;
    EXPECT_FALSE(RegionFromMaskBitmap(nullptr, region));
    EXPECT_EQ(region.GetSafeHandle(), nullptr);
}

// The launcher, created modelessly at the screen's origin.
class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dlg.Create(IDD_LAUNCHER, nullptr));
        // Bringing the window to the top matters because the tests read screen pixels, and a
        // window above it would be read instead.
        m_dlg.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(m_dlg);
        // The dialog belongs to this thread and handles its posted messages only while they are
        // pumped, so this must come before the first pixel is read.
        wintest::PumpFor(400);
        // The skin is loaded again straight from the resources, giving a reference that does not
        // depend on what the dialog draws.
        m_bmpSkin.LoadBitmap(IDB_LAUNCHER_BG);
        m_skin = ReadBitmap(m_bmpSkin);
    }
    void TearDown() override { m_dlg.DestroyWindow(); }

    // The skin's colour at a point of the window.
    COLORREF Skin(int x, int y) const {
        // DIB pixels hold red in the high colour byte and COLORREF holds it in the low one, so
        // 0x00FF8000 becomes 0x000080FF. Without the swap, comparisons with the screen would fail.
        const DWORD p = m_skin.At(x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    COLORREF Screen(int x, int y) const { return wintest::ClientPixel(m_dlg, x, y); }

    CLauncherDlg m_dlg;
    CBitmap m_bmpSkin;
    Pixels32 m_skin;
};

TEST_F(LauncherTest, WindowRegionIsTheMaskOutline) {
    // GetWindowRgn copies into a region that must already exist, hence the empty one. It returns
    // ERROR when the window has no region.
    HRGN windowRegion = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(m_dlg, windowRegion), ERROR);
    MaskBitmap mask;
    CRgn expected;
    ASSERT_TRUE(RegionFromMaskBitmap(mask.m_bitmap, expected));
    EXPECT_TRUE(EqualRgn(windowRegion, expected));
    DeleteObject(windowRegion);
}

// The rectangle is in the dialog's client coordinates with exclusive right and bottom edges, so it
// also gives the icon size: 1139 - 1108 = 31 wide and 283 - 254 = 29 high.
struct ButtonPlace {
    UINT id;
    UINT icon;
    RECT rect;
};

// Tests pick entries by index, 0 for minimise and 1 for close, so the order matters.
constexpr ButtonPlace kButtons[] = {
    {IDC_LAUNCHER_MIN, IDI_LAUNCHER_MIN, {1108, 254, 1139, 283}},
    {IDC_LAUNCHER_CLOSE, IDI_LAUNCHER_CLOSE, {1143, 256, 1187, 297}}};

// The pixels of icon resource `id` as top-down BGRA, at its own size.
std::vector<DWORD> IconPixels(UINT id, int width, int height) {
    // Zero sizes without LR_DEFAULTSIZE load the icon at its stored size. The handle is not
    // shared, so it is destroyed below once the pixels are copied.
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    std::vector<DWORD> pixels = wintest::IconPixels(icon, width, height);
    DestroyIcon(icon);
    return pixels;
}

TEST_F(LauncherTest, ButtonsSitAtTheirPlacesOnTheSkin) {
    for (const ButtonPlace& b : kButtons) {
        CRect rect;
        ::GetWindowRect(::GetDlgItem(m_dlg, static_cast<int>(b.id)), &rect);
        m_dlg.ScreenToClient(&rect);
        EXPECT_EQ(rect, CRect(b.rect)) << b.id;
    }
}

TEST_F(LauncherTest, IconsLieOnTheSkinWhichShowsThroughTheirTransparentPixels) {
    for (const ButtonPlace& b : kButtons) {
        const int w = b.rect.right - b.rect.left;
        const int h = b.rect.bottom - b.rect.top;
        const auto icon = IconPixels(b.icon, w, h);
        int checked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Recorded one pixel smaller for odd sizes, the icon is
                // placed at offset 0 and drawn at its own size.
                const DWORD p = icon[static_cast<size_t>(y * w + x)];
                const int sx = b.rect.left + x;
                const int sy = b.rect.top + y;
                // The top byte is alpha. Fully transparent pixels must equal the skin and fully
                // opaque ones the icon; partly transparent ones are blended and are skipped.
                if (p >> 24 == 0) {
                    ASSERT_EQ(Screen(sx, sy), Skin(sx, sy)) << b.id << " " << x << "," << y;
                    ++checked;
                } else if (p >> 24 == 0xFF) {
                    ASSERT_EQ(Screen(sx, sy), RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
                        << b.id << " " << x << "," << y;
                    ++checked;
                }
            }
        // Guards against a pass in which nearly everything was skipped: the close button has 44 *
        // 41 = 1804 pixels, so more than 902 must have been compared.
        EXPECT_GT(checked, w * h / 2);
    }
}

TEST_F(LauncherTest, PressingShiftsTheIconOnePixelRightAndDownAndNothingElse) {
    const ButtonPlace& b = kButtons[1];
    const int w = b.rect.right - b.rect.left;
    const int h = b.rect.bottom - b.rect.top;
    const auto icon = IconPixels(b.icon, w, h);
    // BM_SETSTATE changes only the pressed look and sends no click, so the close button can be
    // held down without closing the dialog.
    HWND button = ::GetDlgItem(m_dlg, static_cast<int>(b.id));
    ::SendMessageW(button, BM_SETSTATE, TRUE, 0);
    ::UpdateWindow(button);
    wintest::PumpFor(150);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Button pixel (5,7) is expected to show icon pixel (4,6). The icon's last row and
            // column move past the button's edge and are not compared.
            const int sx = b.rect.left + x;
            const int sy = b.rect.top + y;
            // The strip uncovered along the top and left shows the skin;
            // elsewhere the icon pixel one up and one left lies here.
            const DWORD p = (x == 0 || y == 0) ? 0 : icon[static_cast<size_t>((y - 1) * w + x - 1)];
            if (p >> 24 == 0) {
                ASSERT_EQ(Screen(sx, sy), Skin(sx, sy)) << x << "," << y;
            } else if (p >> 24 == 0xFF) {
                ASSERT_EQ(Screen(sx, sy), RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
                    << x << "," << y;
            }
        }
    ::SendMessageW(button, BM_SETSTATE, FALSE, 0);
}

// The button the pointer is over, as far as its hover tracking knows:
// a button asks to hear when the pointer leaves only once it is hot.
HWND TrackedForLeaving() {
    // TME_QUERY starts no tracking; it fills the structure with the tracking request now in force.
    TRACKMOUSEEVENT query = {sizeof query, TME_QUERY, nullptr, 0};
    _TrackMouseEvent(&query);
    return (query.dwFlags & TME_LEAVE) ? query.hwndTrack : nullptr;
}

TEST_F(LauncherTest, PointerOverAButtonMakesItHotAndChangesNothingVisible) {
    const ButtonPlace& b = kButtons[0];
    std::vector<COLORREF> before;
    for (int y = b.rect.top; y < b.rect.bottom; ++y)
        for (int x = b.rect.left; x < b.rect.right; ++x)
            before.push_back(Screen(x, y));
    POINT centre = {(b.rect.left + b.rect.right) / 2, (b.rect.top + b.rect.bottom) / 2};
    ClientToScreen(m_dlg, &centre);
    SetCursorPos(centre.x, centre.y);
    // Sends a real mouse move after the jump. One unit to the right of the centre is still well
    // inside the 31-pixel button.
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    const HWND button = ::GetDlgItem(m_dlg, static_cast<int>(b.id));
    EXPECT_TRUE(wintest::PumpUntil([&] { return TrackedForLeaving() == button; }, 3000));
    // Leaves time for a repaint after the button turns hot; comparing at once could miss a visible
    // change.
    wintest::PumpFor(200);
    std::vector<COLORREF> after;
    for (int y = b.rect.top; y < b.rect.bottom; ++y)
        for (int x = b.rect.left; x < b.rect.right; ++x)
            after.push_back(Screen(x, y));
    EXPECT_EQ(after, before);
    // Parks the pointer well below both buttons, which end at y 297, so that it does not make one
    // hot in a later test.
    SetCursorPos(0, 1000);
}

} // namespace
