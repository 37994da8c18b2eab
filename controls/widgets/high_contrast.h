#pragma once
// Whether the user chose a high-contrast theme (SPI_GETHIGHCONTRAST). With
// it on, the windows draw flat system-colour surfaces with no shaded images
// behind text, text in the system's text colours and links in its hot-track
// colour; they look again on WM_SYSCOLORCHANGE and WM_SETTINGCHANGE.

#include <windows.h>

#include "platform/scoped_replacement.h"

bool HighContrastOn();

// The call HighContrastOn goes through. Wine cannot switch high contrast on
// (SPI_SETHIGHCONTRAST fails), so tests replace it for the life of a
// ScopedHighContrast.
struct HighContrastCalls {
  bool (*isOn)();
};

class ScopedHighContrast : public platform::ScopedReplacement<HighContrastCalls> {
 public:
  explicit ScopedHighContrast(const HighContrastCalls& replacement);
};
