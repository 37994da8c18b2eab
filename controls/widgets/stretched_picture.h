#pragma once
// CStretchedPicture: a bitmap picture (a static control with SS_BITMAP) that
// fills its window at any size, resampled smoothly, where the system's
// picture would draw its bitmap 1:1 or repeat its pixels. At the bitmap's own
// size, give or take rounding, the system draws it as always.

#include <windows.h>

#include "winlib/controls.h"

class CStretchedPicture : public CStatic {
 public:
  // The size of the bitmap the picture shows; {0, 0} when it has none.
  SIZE ImageSize() const;

 protected:
  void OnPaint() override;

 private:
  HBITMAP Image() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
};
