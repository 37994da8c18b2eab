#!/usr/bin/env bash
# take-screenshots.sh NIMBREL_EXE OUT_DIR [scaled]: the main window
# unblocked, blocked and with a hosts file it cannot read (a folder in the
# file's place), and the About box, as PNG files in OUT_DIR; with scaled only
# the unblocked window and the About box. The prefix's hosts file
# is put back afterwards. Runs inside scripts/wine.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/session/nimbrel-window.sh
source "$here/nimbrel-window.sh"
exe=$1 out=$2

nimbrel_keep_hosts '127.0.0.1 localhost\r\n'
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
