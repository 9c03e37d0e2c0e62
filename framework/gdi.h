// Owning wrappers of GDI objects and device contexts.
#pragma once

#include "geometry.h"

#include <windows.h>

#include <cstddef>

class CWnd;

class CGdiObject {
public:
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, void* buffer) const { return ::GetObjectW(m_hObject, size, buffer); }

    // A non-owning stand-in for any GDI handle. A stand-in owns nothing and
    // lives as long as its object does: when the message loop is next idle,
    // the stand-ins of objects deleted meanwhile are dropped. Paints that
    // make and delete pens therefore leave nothing behind, while a pointer
    // to the stand-in of an object that stays alive (the bitmap a memory
    // context held before) may be kept across messages.
    static CGdiObject* FromHandle(HGDIOBJ object);
    static void DeleteTempMap();
    // The stand-in of a handle if there is one, without making one; and how
    // many there are. For checking the rule above.
    static CGdiObject* FindStandIn(HGDIOBJ object);
    static std::size_t StandInCount();

protected:
    bool m_bStandIn = false;
};

class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    BOOL LoadBitmap(UINT resourceId);
    BOOL CreateCompatibleBitmap(class CDC* pDC, int width, int height);
    int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreatePatternBrush(CBitmap* pBitmap) {
        return Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)));
    }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { Attach(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(*this, *a, b ? static_cast<HRGN>(*b) : nullptr, mode);
    }
};

class CDC {
public:
    HDC m_hDC = nullptr;

    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* pDC) {
        return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
    }
    BOOL DeleteDC();

    // A non-owning stand-in for a device context handed in by a message;
    // stand-ins are released when the message loop is next idle.
    static CDC* FromHandle(HDC hDC);
    static void DeleteTempMap();

    CGdiObject* SelectObject(CGdiObject* pObject);
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    BOOL BitBlt(int x, int y, int width, int height, CDC* pSrc, int xSrc, int ySrc, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, width, height, pSrc->m_hDC, xSrc, ySrc, rop);
    }
    void FillRect(LPCRECT rect, CBrush* pBrush) { ::FillRect(m_hDC, rect, *pBrush); }
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FrameRect(LPCRECT rect, CBrush* pBrush) { ::FrameRect(m_hDC, rect, *pBrush); }
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawState(CPoint pt, CSize size, HICON icon, UINT flags);
    void DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }

private:
    bool m_bStandIn = false;
};

// The device context of a WM_PAINT, between BeginPaint and EndPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps = {};

private:
    HWND m_hWnd;
};

// The device context of a window's client area, released on destruction.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};
