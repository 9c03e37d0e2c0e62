// Turns a mask bitmap into a window region: its light pixels belong to the
// window, its near-black pixels are cut away.
#pragma once

#include "framework/gdi.h"

// Attaches the region of `hMask`'s opaque pixels to `region` and returns
// TRUE; FALSE, with `region` untouched, when no region could be made.
BOOL RegionFromMaskBitmap(HBITMAP hMask, CRgn& region);
