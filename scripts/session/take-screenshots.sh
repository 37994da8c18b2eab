#!/usr/bin/env bash
# take-screenshots.sh NIMBREL_EXE OUT_DIR [scaled]: the main window
# unblocked, blocked and with a hosts file it cannot read (a folder in the
# file's place), the toggle's context menu, the allowed and blocked sites
# dialog, and the About box, as PNG files in OUT_DIR; with scaled only the
# unblocked window and the About box. The prefix's hosts file is put back
# afterwards, and the choices the pictures show are deleted from its
# registry. Runs inside scripts/wine.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/session/nimbrel-window.sh
source "$here/nimbrel-window.sh"
exe=$1 out=$2

# wait_changed ID BEFORE: waits until window ID shows something else than the picture BEFORE.
wait_changed() {
  local now
  now=$(mktemp --suffix=.ppm)
  for _ in $(seq "$(nimbrel_turns)"); do
    nimbrel_capture "$1" "$now" || break
    if ! cmp -s "$now" "$2"; then
      rm -f "$now"
      return 0
    fi
    sleep 0.1
  done
  rm -f "$now"
  nimbrel_fail "window $1 did not change within ${NIMBREL_WAIT_SECONDS} s"
}

nimbrel_keep_hosts '127.0.0.1 localhost\r\n'

# Choices for the sites dialog to show: two of the machine's own, and one an
# administrator's policy sets. Deleted again when the script ends.
choice_keys=('HKLM\SOFTWARE\Nimbrel' 'HKLM\SOFTWARE\Policies\Nimbrel')
delete_choices() {
  local key
  for key in "${choice_keys[@]}"; do wine64 reg delete "$key" /f >/dev/null 2>&1 || true; done
}
trap 'nimbrel_cleanup; delete_choices' EXIT
if [[ "${3:-}" != scaled ]]; then
  delete_choices
  if ! { wine64 reg add "${choice_keys[0]}" /v Allow /t REG_MULTI_SZ /d 'c.amazon-adsystem.com' /f >/dev/null &&
    wine64 reg add "${choice_keys[0]}" /v Deny /t REG_MULTI_SZ /d 'tracker.example.net' /f >/dev/null &&
    wine64 reg add "${choice_keys[1]}\Allow" /v 1 /t REG_SZ /d 'ad.doubleclick.net' /f >/dev/null; }; then
    nimbrel_fail "could not write the choices into the prefix's registry"
  fi
fi
nimbrel_start "$exe"
xdotool mousemove 0 0
nimbrel_shoot "$nimbrel_main" "$out/main-unblocked.png"

# scaled: only the unblocked window and the About box, at the display's DPI.
if [[ "${3:-}" == scaled ]]; then
  # By keys, which need no place on the screen: from the toggle, the fourth
  # tab stop is the About link.
  xdotool key Tab Tab Tab Tab Return
  about=$(nimbrel_wait_window "About Nimbrel")
  xdotool mousemove 0 0
  nimbrel_shoot "$about" "$out/about.png"
  xdotool key Escape
  nimbrel_wait_gone "$about"
  nimbrel_close
  exit 0
fi

# No picture of the message box: nimbrel_toggle's path is left out.
# shellcheck disable=SC2119
nimbrel_toggle
xdotool mousemove 0 0  # no hover look in the picture
nimbrel_shoot "$nimbrel_main" "$out/main-blocked.png"

nimbrel_click_about
about=$(nimbrel_wait_window "About Nimbrel")
xdotool mousemove 0 0
nimbrel_shoot "$about" "$out/about.png"
xdotool key Escape
nimbrel_wait_gone "$about"

# After the About box (whose picture has no keyboard cues yet), the toggle
# has the focus again: Shift+F10 opens its context menu below it, inside the
# window's picture; W chooses the sites item.
nimbrel_capture "$nimbrel_main" "$out/without-menu.ppm"
xdotool key shift+F10
wait_changed "$nimbrel_main" "$out/without-menu.ppm"
rm -f "$out/without-menu.ppm"
nimbrel_shoot "$nimbrel_main" "$out/context-menu.png"
xdotool key w
sites=$(nimbrel_wait_window "Allowed and blocked sites")
# A name the check refuses, to show its reason under the field.
xdotool type --delay 20 'shop.example.com/cart'
xdotool mousemove 0 0
nimbrel_shoot "$sites" "$out/sites.png"
xdotool key Escape
nimbrel_wait_gone "$sites"

# shellcheck disable=SC2119
nimbrel_toggle
nimbrel_close

# A folder where the hosts file should be: the read fails, the state is unknown.
hosts=$(nimbrel_hosts_file)
rm "$hosts"
mkdir "$hosts"
nimbrel_start "$exe"
xdotool mousemove 0 0
nimbrel_wait_shows unknown 10 "$out/main-unknown.png"
nimbrel_close
