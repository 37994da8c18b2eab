# Helpers for driving Nimbrel.exe's windows from outside, through X11 (xdotool
# and ImageMagick). Sourced inside scripts/wine.sh's environment, so WINEPREFIX
# and DISPLAY are set. Not run on its own.

# The prefix's hosts file: the one the program changes.
nimbrel_hosts_file() { echo "$WINEPREFIX/drive_c/windows/system32/drivers/etc/hosts"; }

# nimbrel_windows TITLE: ids of the visible windows titled exactly TITLE, oldest first.
nimbrel_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -n || true; }

# nimbrel_wait_window TITLE [SKIP_ID]: waits up to 20 s for a visible window
# titled TITLE other than SKIP_ID and prints its id.
nimbrel_wait_window() {
  local id
  for _ in $(seq 200); do
    for id in $(nimbrel_windows "$1"); do
      if [[ "$id" != "${2:-}" ]]; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  echo "no window titled '$1' appeared" >&2
  return 1
}

# nimbrel_wait_gone ID: waits up to 20 s for window ID to go away.
nimbrel_wait_gone() {
  for _ in $(seq 200); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "window $1 is still there" >&2
  return 1
}

# nimbrel_click_dlu ID DIALOG_W DIALOG_H X Y: clicks the point X,Y given in
# dialog units of a dialog whose client area is DIALOG_W x DIALOG_H units.
# Without a window manager Wine draws the frame itself, so the X window is the
# whole window: the frame's width and the caption follow from its size. With
# Wine's own fonts a dialog unit is 6/4 pixels across and 13/8 down.
nimbrel_click_dlu() {
  local id=$1 dw=$2 dh=$3 x=$4 y=$5 WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$id")"
  local border=$(( (WIDTH - dw * 6 / 4) / 2 ))
  local top=$(( HEIGHT - dh * 13 / 8 - border ))
  xdotool mousemove --window "$id" $(( border + x * 6 / 4 )) $(( top + y * 13 / 8 )) click 1
}

# nimbrel_shoot ID FILE: saves window ID as it is on the screen.
nimbrel_shoot() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# nimbrel_toggle MAIN [SHOT]: clicks the main window's toggle button (the
# middle of its 128x30 units at 44,137), saves the message box that reports
# the outcome to SHOT when given, and answers it with Enter.
nimbrel_toggle() {
  local main=$1 box
  nimbrel_click_dlu "$main" 343 213 108 152
  box=$(nimbrel_wait_window Nimbrel "$main") || return 1
  sleep 0.3
  [[ -z "${2:-}" ]] || nimbrel_shoot "$box" "$2"
  xdotool key Return
  nimbrel_wait_gone "$box"
}
