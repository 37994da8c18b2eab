#pragma once
// Pixels read back for tests: a canvas to draw into, a window's client area as
// it is on the screen, and the colour pixels of an icon. Built on the class
// layer's own memory DC and bitmap owners.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "winlib/gdi.h"

// The contrast ratio of two colours as accessibility guidelines measure it:
// (L1 + 0.05) / (L2 + 0.05) of their relative luminances, lighter over
// darker, from 1 (the same) to 21 (black and white).
double ContrastRatio(COLORREF one, COLORREF other);

// A 32-bit top-down DIB section selected into a memory DC: whatever is drawn
// into Dc() can be read back pixel by pixel. It starts out kUntouched.
class PixelCanvas {
 public:
  static constexpr COLORREF kUntouched = RGB(0x12, 0x34, 0x56);

  PixelCanvas(int width, int height);
  PixelCanvas(const PixelCanvas&) = delete;
  PixelCanvas& operator=(const PixelCanvas&) = delete;

  bool Ready() const { return m_bits != nullptr; }
  HDC Dc() const { return m_dc; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  RECT Bounds() const { return {0, 0, m_width, m_height}; }

  COLORREF At(int x, int y) const;
  // How many pixels of area (clipped to the canvas) pass test, or have colour.
  int Count(const RECT& area, const std::function<bool(COLORREF)>& test) const;
  int Count(const RECT& area, COLORREF colour) const;
  // How many different colours area holds.
  std::size_t DistinctColours(const RECT& area) const;
  // The smallest rectangle around the pixels of area that pass test; empty
  // ({0, 0, 0, 0}) when none does.
  RECT BoundsOf(const RECT& area, const std::function<bool(COLORREF)>& test) const;
  // FNV-1a over the colours, row by row: equal for equal pictures.
  std::uint64_t Fingerprint() const;

 private:
  int m_width;
  int m_height;
  DWORD* m_bits = nullptr;
  CMemoryDC m_dc;
};

// The canvas as a 24-bit .bmp file at path, for a person to look at; false when it could not be written.
bool SaveBitmap(const PixelCanvas& canvas, const std::string& path);

// A window's client area as it is on the screen when constructed.
class ScreenPixels : public PixelCanvas {
 public:
  explicit ScreenPixels(HWND window);
  // A child's rectangle in the captured window's client coordinates.
  RECT ChildRect(HWND child) const;

 private:
  HWND m_window;
};

// The colour pixels of an icon with their alpha, rows top-down; empty when
// the icon cannot be read.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<RGBQUAD> pixels;
  const RGBQUAD& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
IconImage ReadIconImage(HICON icon);

// What an owner-drawn control draws for itemState, asked for through its
// parent's WM_DRAWITEM as the system asks.
std::unique_ptr<PixelCanvas> RenderOwnerDrawn(HWND control, UINT itemState);

// True when the canvas shows icon resource id of this program with its top
// left at `at`, all of it on the canvas: every opaque pixel exactly, and every
// translucent one as it could look over some background.
bool ShowsIconAt(const PixelCanvas& canvas, UINT id, POINT at);
// The top left of the first place (row by row) where the canvas shows icon
// resource id, its top left on the canvas.
std::optional<POINT> FindIcon(const PixelCanvas& canvas, UINT id);
