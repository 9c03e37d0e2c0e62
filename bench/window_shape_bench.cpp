// The outline builder on the launcher's mask against making the same
// region one rectangle at a time with CreateRectRgn and CombineRgn.
#include "launcher/mask_runs.h"
#include "launcher/window_shape.h"
#include "res/resource.h"

#include <cstdio>
#include <vector>

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Gives the mean time of one call over `runs` timed calls, with one extra untimed call before
// them. `runs` must be above zero, since the total is divided by it: 20 calls in 0.004 s give 200
// us.
template <typename F> double MicrosecondsPerRun(int runs, F&& build) {
    build(); // warm-up
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < runs; ++i)
        build();
    QueryPerformanceCounter(&end);
    return 1e6 * Seconds(start, end) / runs;
}

// The runs of the mask, found once, for the rectangle-at-a-time builder.
std::vector<maskruns::MaskRect> RunsOf(HBITMAP mask) {
    BITMAP bm = {};
    GetObjectW(mask, sizeof bm, &bm);
    // At 32 bits per pixel each row is exactly 4 * width bytes with no padding, which is the
    // stride handed to EmitMaskRuns below.
    std::vector<std::uint8_t> bits(4 * static_cast<size_t>(bm.bmWidth) *
                                   static_cast<size_t>(bm.bmHeight));
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {
        sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, mask, 0, static_cast<UINT>(bm.bmHeight), bits.data(), &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    maskruns::VectorBatchStorage storage;
    std::vector<maskruns::MaskRect> runs;
    maskruns::EmitMaskRuns(
        {bits.data(), bm.bmWidth, bm.bmHeight, 4 * static_cast<size_t>(bm.bmWidth)}, storage,
        [&](const std::uint8_t* batch, std::size_t) {
            // The batch carries its own rectangle count, so the size argument is left unnamed.
            for (std::uint32_t i = 0; i < maskruns::ReadCount(batch); ++i)
                runs.push_back(maskruns::ReadRect(batch, i));
        });
    return runs;
}

} // namespace

int main() {
    CBitmap mask;
    mask.LoadBitmap(IDB_LAUNCHER_MASK);
    // Found outside both timed parts, so the one-by-one figure covers region calls alone, while
    // RegionFromMaskBitmap starts from the bitmap in each pass.
    const auto runs = RunsOf(mask);
    const int kRuns = 20;
    const double batched = MicrosecondsPerRun(kRuns, [&] {
        CRgn region;
        RegionFromMaskBitmap(mask, region);
    });
    const double oneByOne = MicrosecondsPerRun(kRuns, [&] {
        // CombineRgn needs an existing region as its destination, so the union starts from an
        // empty one.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (const auto& r : runs) {
            HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
            CombineRgn(region, region, part, RGN_OR);
            // CombineRgn leaves its sources to the caller. Without this each pass would leak one
            // GDI handle per run of the mask and could exhaust the process's quota.
            DeleteObject(part);
        }
        DeleteObject(region);
    });
    std::printf("RegionFromMaskBitmap (mask 184, %zu runs): %.0f us\n", runs.size(), batched);
    std::printf("CreateRectRgn + CombineRgn per run:         %.0f us\n", oneByOne);
    // Above 1 the batched builder is faster: 900 us against 300 us prints 3.0.
    std::printf("ratio one-by-one / batched: %.1f\n", oneByOne / batched);
    return 0;
}
