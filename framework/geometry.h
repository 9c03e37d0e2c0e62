// Point, size and rectangle types that are the platform's own structures
// with a few conveniences, so they pass straight to any API.
#pragma once

#include <windows.h>

// Must gain no data members or virtual functions: its layout has to stay that of SIZE.
class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

// The casts to short in the LPARAM constructor keep coordinates negative where the pointer is left
// of or above the client area: a low word of 0xFFFB becomes -5, not 65531.
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(POINT p) : POINT(p) {}
    // Unpacks the signed 16-bit coordinates of a mouse message's lParam.
    explicit CPoint(LPARAM lParam)
        : POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))} {}
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    CRect(POINT topLeft, SIZE size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Inverted rectangles count as empty, not only those of zero width or height.
    bool IsRectEmpty() const { return left >= right || top >= bottom; }
    bool PtInRect(POINT p) const {
        // The right and bottom edges lie outside: {0, 0, 10, 10} contains (9, 9) but not (10, 9).
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    // Moves all four edges inward: {0, 0, 10, 10} deflated by 2 and 3 becomes {2, 3, 8, 7}.
    // Nothing is clamped, so too large a value inverts the rectangle.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void InflateRect(int dx, int dy) {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    bool operator==(const RECT& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    // Gives out the object itself, so an API can write its result straight into it.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};
