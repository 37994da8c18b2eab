#include "tests/support/pixels.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  return info;
}

}  // namespace

PixelCanvas::PixelCanvas(int width, int height) : m_width(width), m_height(height) {
  const BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  HBITMAP section = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_dc.Create(nullptr, section)) return;
  m_bits = static_cast<DWORD*>(bits);
  std::fill(m_bits, m_bits + static_cast<std::size_t>(width) * height,
            (GetRValue(kUntouched) << 16) | (GetGValue(kUntouched) << 8) | GetBValue(kUntouched));
}

COLORREF PixelCanvas::At(int x, int y) const {
  ::GdiFlush();
  const DWORD p = m_bits[static_cast<std::size_t>(y) * m_width + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int PixelCanvas::Count(const RECT& area, const std::function<bool(COLORREF)>& test) const {
  int count = 0;
  for (int y = std::max<int>(0, area.top); y < std::min<int>(m_height, area.bottom); ++y)
    for (int x = std::max<int>(0, area.left); x < std::min<int>(m_width, area.right); ++x) count += test(At(x, y));
  return count;
}

int PixelCanvas::Count(const RECT& area, COLORREF colour) const {
  return Count(area, [colour](COLORREF pixel) { return pixel == colour; });
}

std::size_t PixelCanvas::DistinctColours(const RECT& area) const {
  std::set<COLORREF> colours;
  Count(area, [&](COLORREF pixel) { return colours.insert(pixel).second; });
  return colours.size();
}

namespace {

RECT ClientRect(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  return client;
}

}  // namespace

ScreenPixels::ScreenPixels(HWND window)
    : PixelCanvas(ClientRect(window).right, ClientRect(window).bottom), m_window(window) {
  HDC screen = ::GetDC(window);
  ::BitBlt(Dc(), 0, 0, Width(), Height(), screen, 0, 0, SRCCOPY);
  ::ReleaseDC(window, screen);
}

RECT ScreenPixels::ChildRect(HWND child) const {
  RECT rc;
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

IconImage ReadIconImage(HICON icon) {
  IconImage image;
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return image;
  // GetIconInfo hands over both bitmaps.
  CBitmap colour;
  CBitmap mask;
  colour.Attach(info.hbmColor);
  mask.Attach(info.hbmMask);
  BITMAP size{};
  CDC memory;
  if (!::GetObjectA(static_cast<HBITMAP>(colour), sizeof size, &size) || !memory.CreateCompatibleDC(nullptr))
    return image;
  BITMAPINFO format = TopDown32(size.bmWidth, size.bmHeight);
  std::vector<RGBQUAD> pixels(static_cast<std::size_t>(size.bmWidth) * size.bmHeight);
  if (!::GetDIBits(memory, colour, 0, static_cast<UINT>(size.bmHeight), pixels.data(), &format, DIB_RGB_COLORS))
    return image;
  image.width = size.bmWidth;
  image.height = size.bmHeight;
  image.pixels = std::move(pixels);
  return image;
}

bool IconShowsResource(HICON icon, UINT id) {
  CIconHandle reference(
      static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, 0)));
  const IconImage expected = ReadIconImage(reference.Get());
  const IconImage actual = ReadIconImage(icon);
  return !expected.pixels.empty() && actual.width == expected.width && actual.height == expected.height &&
         std::memcmp(actual.pixels.data(), expected.pixels.data(), expected.pixels.size() * sizeof(RGBQUAD)) == 0;
}
