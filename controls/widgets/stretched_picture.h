#pragma once
// CStretchedPicture: a bitmap picture (a static control with SS_BITMAP) that
// fills its window at any size, resampled smoothly, where the system's
// picture would draw its bitmap 1:1 or repeat its pixels. At the bitmap's own
// size, give or take rounding, the system draws it as always. Screen readers
// find it as a graphic with the name it is given (the system's own object
// would read the bitmap's resource reference as its name).

#include <windows.h>

#include <string>

#include "controls/widgets/accessible_control.h"
#include "winlib/controls.h"

class CStretchedPicture : public CStatic, private AccessibleSource {
 public:
  // The size of the bitmap the picture shows; {0, 0} when it has none.
  SIZE ImageSize() const;
  void SetSpokenName(const char* name) { m_spokenName = name; }

 protected:
  void OnPaint() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  HBITMAP Image() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
  LONG AccessibleRole() const override { return ROLE_SYSTEM_GRAPHIC; }
  std::string AccessibleName() const override { return m_spokenName; }

  std::string m_spokenName;
  AccessibleHolder m_accessible;
};
