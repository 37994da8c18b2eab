#include "tests/support/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  return info;
}

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF rgb) {
  return 0.2126 * Linear(GetRValue(rgb)) + 0.7152 * Linear(GetGValue(rgb)) + 0.0722 * Linear(GetBValue(rgb));
}

}  // namespace

double ContrastRatio(COLORREF one, COLORREF other) {
  const double a = Luminance(one), b = Luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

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

RECT PixelCanvas::BoundsOf(const RECT& area, const std::function<bool(COLORREF)>& test) const {
  RECT clipped;
  const RECT bounds = Bounds();
  RECT found{0, 0, 0, 0};
  if (!::IntersectRect(&clipped, &area, &bounds)) return found;
  bool any = false;
  for (int y = clipped.top; y < clipped.bottom; ++y)
    for (int x = clipped.left; x < clipped.right; ++x) {
      if (!test(At(x, y))) continue;
      if (!any) found = RECT{x, y, x + 1, y + 1};
      any = true;
      found.left = std::min<LONG>(found.left, x);
      found.right = std::max<LONG>(found.right, x + 1);
      found.top = std::min<LONG>(found.top, y);
      found.bottom = std::max<LONG>(found.bottom, y + 1);
    }
  return found;
}

std::uint64_t PixelCanvas::Fingerprint() const {
  std::uint64_t hash = 14695981039346656037ull;
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      const COLORREF pixel = At(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        hash ^= (pixel >> shift) & 0xFF;
        hash *= 1099511628211ull;
      }
    }
  return hash;
}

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

std::unique_ptr<PixelCanvas> RenderOwnerDrawn(HWND control, UINT itemState) {
  const RECT rc = ClientRect(control);
  auto canvas = std::make_unique<PixelCanvas>(rc.right, rc.bottom);
  const auto id = static_cast<UINT>(::GetDlgCtrlID(control));
  DRAWITEMSTRUCT dis{ODT_BUTTON, id, 0, ODA_DRAWENTIRE, itemState, control, canvas->Dc(), rc, 0};
  ::SendMessageA(::GetParent(control), WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
  return canvas;
}

namespace {

IconImage ResourceIconImage(UINT id) {
  CIconHandle icon(
      static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, 0)));
  return ReadIconImage(icon.Get());
}

// Each pixel drawn with alpha a over any background lies within 255 - a of the
// icon's colour in every channel: exact where the icon is opaque.
bool ShowsIconImageAt(const PixelCanvas& canvas, const IconImage& icon, POINT at) {
  int compared = 0;
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      const RGBQUAD& pixel = icon.At(x, y);
      const int cx = at.x + x, cy = at.y + y;
      if (pixel.rgbReserved == 0) continue;
      if (cx >= canvas.Width() || cy >= canvas.Height()) return false;
      const COLORREF shown = canvas.At(cx, cy);
      const int slack = pixel.rgbReserved == 255 ? 0 : 256 - pixel.rgbReserved;
      if (std::abs(GetRValue(shown) - pixel.rgbRed) > slack || std::abs(GetGValue(shown) - pixel.rgbGreen) > slack ||
          std::abs(GetBValue(shown) - pixel.rgbBlue) > slack)
        return false;
      ++compared;
    }
  return compared > 0;
}

}  // namespace

bool ShowsIconAt(const PixelCanvas& canvas, UINT id, POINT at) {
  return ShowsIconImageAt(canvas, ResourceIconImage(id), at);
}

std::optional<POINT> FindIcon(const PixelCanvas& canvas, UINT id) {
  const IconImage icon = ResourceIconImage(id);
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (ShowsIconImageAt(canvas, icon, {x, y})) return POINT{x, y};
  return std::nullopt;
}

bool SaveBitmap(const PixelCanvas& canvas, const std::string& path) {
  const int rowBytes = (canvas.Width() * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{sizeof info, canvas.Width(), canvas.Height(), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rowBytes * canvas.Height());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::string row(static_cast<std::size_t>(rowBytes), '\0');
  for (int y = canvas.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const COLORREF pixel = canvas.At(x, y);
      row[x * 3] = static_cast<char>(GetBValue(pixel));
      row[x * 3 + 1] = static_cast<char>(GetGValue(pixel));
      row[x * 3 + 2] = static_cast<char>(GetRValue(pixel));
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0;
}
