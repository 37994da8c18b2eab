#pragma once
// Whether a control shows its keyboard cues: the focus rectangle, and the
// underline under its access key. The system keeps this for each window
// (WM_QUERYUISTATE): in a window opened with the mouse both are hidden until
// the keyboard is used (Tab, the arrows, Alt), unless the user chose to see
// them always. Controls ask here, and repaint on WM_UPDATEUISTATE.

#include <windows.h>

#include <string>

#include "platform/scoped_replacement.h"

struct KeyboardCues {
  bool focus = true;
  bool accessKeys = true;
};

KeyboardCues KeyboardCuesOf(HWND control);

// A caption as it reads: without the "&" that marks its access key ("&&" is
// one "&"). Drawn so when access keys are hidden; DT_HIDEPREFIX is not
// honoured everywhere (Wine draws the underline).
std::string WithoutAccessKey(const char* caption);

// The call KeyboardCuesOf goes through. Wine shows every cue always (it keeps
// no UI state), so tests that look at the mouse look replace it for the life
// of a ScopedKeyboardCues.
struct KeyboardCueCalls {
  KeyboardCues (*cuesOf)(HWND control);
};

class ScopedKeyboardCues : public platform::ScopedReplacement<KeyboardCueCalls> {
 public:
  explicit ScopedKeyboardCues(const KeyboardCueCalls& replacement);
};
