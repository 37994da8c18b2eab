#include "controls/widgets/stretched_picture.h"

#include <cstdlib>

#include "winlib/gdi.h"

SIZE CStretchedPicture::ImageSize() const {
  BITMAP bitmap{};
  const HBITMAP image = Image();
  if (!image || !::GetObjectA(image, sizeof bitmap, &bitmap)) return SIZE{0, 0};
  return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

LRESULT CStretchedPicture::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT answered = 0; m_accessible.Handle(m_hWnd, *this, msg, wp, lp, answered)) return answered;
  return CStatic::WindowProc(msg, wp, lp);
}

void CStretchedPicture::OnPaint() {
  const SIZE image = ImageSize();
  CRect client;
  GetClientRect(&client);
  // A pixel or two off is what rounding dialog units gives at the size the
  // bitmap was made for: the system draws it then.
  constexpr int kRoundingSlack = 2;
  if (image.cx == 0 || (std::abs(client.Width() - image.cx) <= kRoundingSlack &&
                        std::abs(client.Height() - image.cy) <= kRoundingSlack)) {
    Default();
    return;
  }
  CPaintDC dc(this);
  CDC source;
  if (!source.CreateCompatibleDC(dc)) return;
  const HGDIOBJ previous = source.SelectObject(Image());
  // HALFTONE averages the source pixels each target pixel covers; it needs
  // the brush origin set again after the mode changes.
  ::SetStretchBltMode(dc, HALFTONE);
  ::SetBrushOrgEx(dc, 0, 0, nullptr);
  ::StretchBlt(dc, 0, 0, client.Width(), client.Height(), source, 0, 0, image.cx, image.cy, SRCCOPY);
  source.SelectObject(previous);
}
