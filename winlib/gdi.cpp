#include "winlib/gdi.h"

#include "winlib/wnd.h"

bool CGdiObject::DeleteObject() {
  if (!m_hObject) return false;
  const bool deleted = ::DeleteObject(m_hObject) != FALSE;
  m_hObject = nullptr;
  return deleted;
}

void CGdiObject::Attach(HGDIOBJ object) {
  DeleteObject();
  m_hObject = object;
}

bool CFont::CreateFontIndirect(const LOGFONTA* font) {
  Attach(font ? ::CreateFontIndirectA(font) : nullptr);
  return m_hObject != nullptr;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const char* faceName) {
  Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
  return m_hObject != nullptr;
}

bool CDC::CreateCompatibleDC(HDC other) {
  Release();
  HDC dc = ::CreateCompatibleDC(other);
  if (dc) Acquire(dc, Ownership::Delete);
  return dc != nullptr;
}

bool CMemoryDC::Create(HDC reference, int width, int height) {
  return Create(reference, ::CreateCompatibleBitmap(reference, width, height));
}

bool CMemoryDC::Create(HDC reference, HBITMAP bitmap) {
  Release();
  m_bitmap.Attach(bitmap);
  if (!bitmap || !CreateCompatibleDC(reference)) {
    m_bitmap.DeleteObject();
    return false;
  }
  SelectObject(bitmap);
  return true;
}

void CDC::FillSolidRect(const RECT& rc, COLORREF colour) {
  const COLORREF previous = ::SetBkColor(m_hDC, colour);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, previous);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  FillSolidRect(RECT{x, y, x + cx, y + cy}, colour);
}

void CDC::Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight) {
  const int cx = rc.right - rc.left;
  const int cy = rc.bottom - rc.top;
  FillSolidRect(rc.left, rc.top, cx - 1, 1, topLeft);
  FillSolidRect(rc.left, rc.top, 1, cy - 1, topLeft);
  FillSolidRect(rc.right - 1, rc.top, 1, cy, bottomRight);
  FillSolidRect(rc.left, rc.bottom - 1, cx, 1, bottomRight);
}

void CDC::Acquire(HDC dc, Ownership how) {
  m_hDC = dc;
  m_ownership = how;
  m_savedState = ::SaveDC(dc);
}

void CDC::Release() {
  if (!m_hDC || m_ownership == Ownership::View) {
    m_hDC = nullptr;
    return;
  }
  // Put back whatever was selected at acquisition before the DC goes away.
  if (m_savedState) ::RestoreDC(m_hDC, m_savedState);
  switch (m_ownership) {
    case Ownership::Delete:
      ::DeleteDC(m_hDC);
      break;
    case Ownership::EndPaint:
      ::EndPaint(m_hWndOwner, &m_ps);
      break;
    case Ownership::ReleaseDC:
      ::ReleaseDC(m_hWndOwner, m_hDC);
      break;
    case Ownership::View:
      break;
  }
  m_hDC = nullptr;
  m_ownership = Ownership::View;
  m_savedState = 0;
}

CClientDC::CClientDC(HWND window) {
  m_hWndOwner = window;
  if (HDC dc = ::GetDC(window)) Acquire(dc, Ownership::ReleaseDC);
}

CPaintDC::CPaintDC(CWnd* wnd) {
  m_hWndOwner = wnd->m_hWnd;
  HDC dc = ::BeginPaint(m_hWndOwner, &m_ps);
  if (dc) Acquire(dc, Ownership::EndPaint);
}
