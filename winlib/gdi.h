#pragma once
// GDI owners and device contexts. Every owner is non-copyable and releases its
// handle on every path; device contexts this layer acquires restore their
// original selections (SaveDC at acquisition, RestoreDC before release), so
// no object is still selected when the DC goes away.

#include <windows.h>

class CWnd;

struct CPoint : POINT {
  CPoint() : POINT{0, 0} {}
  CPoint(int px, int py) : POINT{px, py} {}
};

struct CRect : RECT {
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& rc) : RECT(rc) {}  // NOLINT: implicit like the RECT it is
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  bool PtInRect(POINT pt) const { return ::PtInRect(this, pt) != FALSE; }
};

// A GDI object owned by this wrapper; deleted with it. Create* on a holder
// that already owns an object deletes the old one first.
class CGdiObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  bool DeleteObject();          // true when an object was held and deleted
  void Attach(HGDIOBJ object);  // takes ownership; deletes what was held

 protected:
  HGDIOBJ m_hObject = nullptr;
};

class CFont : public CGdiObject {
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  bool CreateFontIndirect(const LOGFONTA* font);
  bool CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const char* faceName);
};

class CBitmap : public CGdiObject {
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
};

// A device context. Constructed from an HDC it is only a view (the system or a
// caller owns the DC); CreateCompatibleDC, CPaintDC and CMemoryDC own theirs.
class CDC {
 public:
  CDC() = default;
  explicit CDC(HDC view) : m_hDC(view) {}
  ~CDC() { Release(); }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }  // NOLINT

  bool CreateCompatibleDC(HDC other);  // an owned memory DC; null: compatible with the screen

  // Returns the previous object, to be selected back.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }

  void FillSolidRect(const RECT& rc, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
  // One-pixel frame: top and left in topLeft, bottom and right in bottomRight.
  void Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight);
  bool DrawEdge(RECT* rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags) != FALSE; }
  int DrawText(const char* text, RECT* rc, UINT format) { return ::DrawTextA(m_hDC, text, -1, rc, format); }
  bool BitBlt(int x, int y, int cx, int cy, HDC source, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, cx, cy, source, sx, sy, rop) != FALSE;
  }
  bool DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon) != FALSE; }

  HDC m_hDC = nullptr;

 protected:
  enum class Ownership { View, Delete, EndPaint, ReleaseDC };
  void Acquire(HDC dc, Ownership how);
  void Release();

  Ownership m_ownership = Ownership::View;
  int m_savedState = 0;
  HWND m_hWndOwner = nullptr;
  PAINTSTRUCT m_ps{};
};

// BeginPaint/EndPaint for WM_PAINT.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
};

// GetDC/ReleaseDC: a window's client area outside WM_PAINT.
class CClientDC : public CDC {
 public:
  explicit CClientDC(HWND window);
};

// An off-screen DC and the bitmap selected into it, owned together. The DC
// lets go of the bitmap and is deleted before the bitmap is, whatever order
// the owner declares things in.
class CMemoryDC : public CDC {
 public:
  CMemoryDC() = default;
  ~CMemoryDC() { Release(); }  // before m_bitmap goes

  // A DC compatible with reference drawing into a bitmap of width x height
  // compatible with it. False when either could not be made; the object is
  // then empty.
  bool Create(HDC reference, int width, int height);
  // A DC compatible with reference (the screen when null) drawing into
  // bitmap, which this object owns from here on, even when the DC cannot be made.
  bool Create(HDC reference, HBITMAP bitmap);

 private:
  CBitmap m_bitmap;
};

// An icon handle owned by this wrapper; destroyed with it.
class CIconHandle {
 public:
  CIconHandle() = default;
  explicit CIconHandle(HICON icon) : m_hIcon(icon) {}
  ~CIconHandle() { Reset(); }
  CIconHandle(const CIconHandle&) = delete;
  CIconHandle& operator=(const CIconHandle&) = delete;

  HICON Get() const { return m_hIcon; }
  void Reset(HICON icon = nullptr) {
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = icon;
  }

 private:
  HICON m_hIcon = nullptr;
};
