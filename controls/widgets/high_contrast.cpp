#include "controls/widgets/high_contrast.h"

namespace {

bool SystemHighContrast() {
  HIGHCONTRASTA contrast{sizeof contrast, 0, nullptr};
  return ::SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

HighContrastCalls g_calls{&SystemHighContrast};

}  // namespace

bool HighContrastOn() { return g_calls.isOn(); }

ScopedHighContrast::ScopedHighContrast(const HighContrastCalls& replacement)
    : ScopedReplacement(g_calls, replacement) {}
