#!/usr/bin/env bash
# Builds Nimbrel.exe and starts its window under Wine, in the project's own
# Wine prefix: the hosts file it blocks and unblocks is the prefix's
# (build/prefix/drive_c/windows/system32/drivers/etc/hosts), never this machine's.
# With a DISPLAY the window opens there and runs until you close it; without
# one it runs on a virtual screen (Xvfb) just long enough for a screenshot.
# Either way a checked screenshot of the main window is saved and its path
# printed; when the window cannot be shown it exits non-zero with the reason.
# NIMBREL_EXE runs another build of the program instead.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
build_window_program
exe=${NIMBREL_EXE:-$exe}
shot=$work_root/screenshots/nimbrel.png
mkdir -p "$(dirname "$shot")"
rm -f "$shot"

# Wine runs as the unprivileged test user; give it the X cookie of the display.
unset NIMBREL_DISPLAY
if [[ -n "${DISPLAY:-}" ]]; then
  mkdir -p "$work_root/home"
  xauth extract - "$DISPLAY" 2>/dev/null | xauth -q -f "$work_root/home/.Xauthority" merge - 2>/dev/null || true
  if as_test_user env DISPLAY="$DISPLAY" xdotool getmouselocation >/dev/null 2>&1; then
    export NIMBREL_DISPLAY=host
  else
    echo "run: cannot open $DISPLAY as the test user; using a virtual screen instead"
  fi
fi

"$here/wine.sh" bash "$session/show-window.sh" "$exe" "$shot" "${NIMBREL_DISPLAY:-xvfb}"
[[ -s "$shot" ]] || { echo "run: the window showed, but no screenshot was saved" >&2; exit 1; }
echo "run: screenshot of the main window saved to $shot (also build/screenshots/nimbrel.png)"
