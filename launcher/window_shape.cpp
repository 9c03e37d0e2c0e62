#include "window_shape.h"

#include "launcher/mask_runs.h"

namespace {

// The batch buffer in movable global memory, locked while the run finder
// writes into it and unlocked only to be moved when it grows.
class GlobalBatchStorage : public maskruns::BatchStorage {
public:
    ~GlobalBatchStorage() override {
        if (m_hMemory) {
            if (m_pLocked)
                ::GlobalUnlock(m_hMemory);
            ::GlobalFree(m_hMemory);
        }
    }

    std::uint8_t* Resize(std::size_t bytes) override {
        if (!m_hMemory) {
            m_hMemory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        } else {
            ::GlobalUnlock(m_hMemory);
            m_pLocked = nullptr;
            HGLOBAL hGrown = ::GlobalReAlloc(m_hMemory, bytes, GMEM_MOVEABLE);
            if (!hGrown) {
                // The old block is still ours and still holds the batch.
                m_pLocked = static_cast<std::uint8_t*>(::GlobalLock(m_hMemory));
                return nullptr;
            }
            m_hMemory = hGrown;
        }
        if (!m_hMemory)
            return nullptr;
        m_pLocked = static_cast<std::uint8_t*>(::GlobalLock(m_hMemory));
        return m_pLocked;
    }

private:
    HGLOBAL m_hMemory = nullptr;
    std::uint8_t* m_pLocked = nullptr;
};

// A 32-bit top-level copy of the mask, bottom-up, in a memory context.
struct PixelCopy {
    HDC hDC = nullptr;
    HBITMAP hBitmap = nullptr;
    HGDIOBJ hOldBitmap = nullptr;
    void* pBits = nullptr;
};

BITMAPINFOHEADER CopyHeader(LONG width, LONG height) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height; // positive: rows bottom-up
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    return header;
}

// Merges one batch into the accumulated region; a batch that the platform
// refuses is dropped and the others still count.
void MergeBatch(const std::uint8_t* batch, std::size_t bytes, HRGN& hAccumulated) {
    HRGN hBatch = ::ExtCreateRegion(nullptr, static_cast<DWORD>(bytes),
                                    reinterpret_cast<const RGNDATA*>(batch));
    if (!hBatch)
        return;
    if (!hAccumulated) {
        hAccumulated = hBatch;
        return;
    }
    ::CombineRgn(hAccumulated, hAccumulated, hBatch, RGN_OR);
    ::DeleteObject(hBatch);
}

HRGN RegionFromCopy(const BITMAP& mask, const PixelCopy& copy) {
    BITMAP copyInfo = {};
    ::GetObjectW(copy.hBitmap, sizeof copyInfo, &copyInfo);
    const std::size_t stride =
        (static_cast<std::size_t>(copyInfo.bmWidthBytes) + 3) & ~std::size_t{3};
    const maskruns::MaskPixels pixels = {static_cast<const std::uint8_t*>(copy.pBits), mask.bmWidth,
                                         mask.bmHeight, stride};
    HRGN hRegion = nullptr;
    GlobalBatchStorage storage;
    // Out of memory, the run finder gives up before it emits any batch, so
    // there is no half-made outline to throw away: the region stays null.
    maskruns::EmitMaskRuns(pixels, storage, [&](const std::uint8_t* batch, std::size_t bytes) {
        MergeBatch(batch, bytes, hRegion);
    });
    return hRegion;
}

} // namespace

BOOL RegionFromMaskBitmap(HBITMAP hMask, CRgn& region) {
    if (!hMask)
        return FALSE;
    PixelCopy copy;
    copy.hDC = ::CreateCompatibleDC(nullptr);
    if (!copy.hDC)
        return FALSE;
    BITMAP mask = {};
    ::GetObjectW(hMask, sizeof mask, &mask);
    BITMAPINFOHEADER header = CopyHeader(mask.bmWidth, mask.bmHeight);
    copy.hBitmap = ::CreateDIBSection(copy.hDC, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &copy.pBits, nullptr, 0);
    if (!copy.hBitmap || !copy.pBits) {
        if (copy.hBitmap)
            ::DeleteObject(copy.hBitmap);
        ::DeleteDC(copy.hDC);
        return FALSE;
    }
    copy.hOldBitmap = ::SelectObject(copy.hDC, copy.hBitmap);
    HDC hMaskDC = ::CreateCompatibleDC(copy.hDC);
    if (!hMaskDC) {
        ::SelectObject(copy.hDC, copy.hOldBitmap);
        ::DeleteObject(copy.hBitmap);
        ::DeleteDC(copy.hDC);
        return FALSE;
    }
    HGDIOBJ hOldMask = ::SelectObject(hMaskDC, hMask);
    ::BitBlt(copy.hDC, 0, 0, mask.bmWidth, mask.bmHeight, hMaskDC, 0, 0, SRCCOPY);
    // The copy is read directly; pending drawing must have reached it.
    ::GdiFlush();

    HRGN hRegion = RegionFromCopy(mask, copy);

    ::SelectObject(hMaskDC, hOldMask);
    ::DeleteDC(hMaskDC);
    ::SelectObject(copy.hDC, copy.hOldBitmap);
    ::DeleteObject(copy.hBitmap);
    ::DeleteDC(copy.hDC);
    if (!hRegion)
        return FALSE;
    region.Attach(hRegion);
    return TRUE;
}
