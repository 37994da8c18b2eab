#!/usr/bin/env bash
# Builds Nimbrel.exe and starts its window under Wine, in the project's own
# Wine prefix: the hosts file it blocks and unblocks is the prefix's
# (build/prefix/drive_c/windows/system32/drivers/etc/hosts), never this machine's.
# With a DISPLAY the window opens there and runs until you close it; without
# one it runs on a virtual screen (Xvfb) just long enough for a screenshot.
# Either way a screenshot of the window is saved and its path printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
"$here/deps.sh"
"$here/build.sh" mingw64 >/dev/null
exe=$(build_dir mingw64)/app/Nimbrel.exe
shot=$work_root/screenshots/nimbrel.png
mkdir -p "$(dirname "$shot")"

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

inner=$(cat <<'INNER'
source "$NIMBREL_REPO/scripts/nimbrel-window.sh"
wine64 "$1" &
pid=$!
main=$(nimbrel_wait_window Nimbrel)
sleep 0.5
nimbrel_shoot "$main" "$2"
if [[ "$3" == host ]]; then
  echo "run: Nimbrel is open on $DISPLAY; close its window to end"
  wait "$pid"
else
  xdotool key Escape
  wait "$pid"
fi
INNER
)
"$here/wine.sh" bash -c "$inner" bash "$exe" "$shot" "${NIMBREL_DISPLAY:-xvfb}"
echo "run: screenshot saved to $shot (also build/screenshots/nimbrel.png)"
