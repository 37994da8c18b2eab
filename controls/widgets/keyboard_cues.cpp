#include "controls/widgets/keyboard_cues.h"

namespace {

KeyboardCues SystemKeyboardCues(HWND control) {
  const LRESULT hidden = ::SendMessageA(control, WM_QUERYUISTATE, 0, 0);
  return {!(hidden & UISF_HIDEFOCUS), !(hidden & UISF_HIDEACCEL)};
}

KeyboardCueCalls g_calls{&SystemKeyboardCues};

}  // namespace

std::string WithoutAccessKey(const char* caption) {
  std::string text;
  for (const char* c = caption; *c; ++c) {
    if (*c == '&' && *++c == '\0') break;
    text += *c;
  }
  return text;
}

KeyboardCues KeyboardCuesOf(HWND control) { return g_calls.cuesOf(control); }

ScopedKeyboardCues::ScopedKeyboardCues(const KeyboardCueCalls& replacement) : ScopedReplacement(g_calls, replacement) {}
