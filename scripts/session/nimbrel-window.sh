# shellcheck shell=bash
# Drives Nimbrel.exe's windows from outside, through X11 (xdotool and
# ImageMagick): start, wait, click, shoot, close. Sourced by the scripts that
# run inside scripts/wine.sh's session (WINEPREFIX and DISPLAY set). Every wait
# waits for a state, bounded by NIMBREL_WAIT_SECONDS, never for a fixed time,
# so a loaded machine makes them slower but not flaky. Failures print one line
# on stderr and return non-zero.

: "${NIMBREL_WAIT_SECONDS:=60}"
nimbrel_pid=     # the program started by nimbrel_start
nimbrel_main=    # its main window

nimbrel_fail() { echo "${0##*/}: $*" >&2; return 1; }

# The prefix's hosts file: the one the program changes.
nimbrel_hosts_file() { echo "$WINEPREFIX/drive_c/windows/system32/drivers/etc/hosts"; }

# nimbrel_keep_hosts CONTENT: saves the prefix's hosts file, writes CONTENT in
# its place, and puts the saved file back when the calling script exits.
nimbrel_keep_hosts() {
  local hosts
  hosts=$(nimbrel_hosts_file)
  nimbrel_saved_hosts=$(mktemp)
  cp -p "$hosts" "$nimbrel_saved_hosts"  # with its mode: a folder put in its place loses it
  trap nimbrel_cleanup EXIT
  printf '%b' "$1" >"$hosts"
}

nimbrel_cleanup() {
  if [[ -n "$nimbrel_pid" ]]; then kill "$nimbrel_pid" 2>/dev/null || true; fi
  if [[ -n "${nimbrel_saved_hosts:-}" ]]; then
    # A folder put in the file's place for the unknown state goes first.
    if [[ -d "$(nimbrel_hosts_file)" ]]; then rmdir "$(nimbrel_hosts_file)"; fi
    cp -p "$nimbrel_saved_hosts" "$(nimbrel_hosts_file)"
    rm -f "$nimbrel_saved_hosts"
  fi
}

# nimbrel_turns: how many 0.1 s turns make NIMBREL_WAIT_SECONDS.
nimbrel_turns() { echo $((NIMBREL_WAIT_SECONDS * 10)); }

# nimbrel_windows TITLE: ids of the visible windows titled exactly TITLE, oldest first.
nimbrel_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -n || true; }

# nimbrel_wait_window TITLE [SKIP_ID]: waits for a visible window titled TITLE
# other than SKIP_ID and prints its id. Gives up at once when the program
# started by nimbrel_start has ended.
nimbrel_wait_window() {
  local id
  for _ in $(seq "$(nimbrel_turns)"); do
    for id in $(nimbrel_windows "$1"); do
      if [[ "$id" != "${2:-}" ]]; then echo "$id"; return 0; fi
    done
    if [[ -n "$nimbrel_pid" ]] && ! kill -0 "$nimbrel_pid" 2>/dev/null; then
      nimbrel_fail "the program ended before a window titled '$1' appeared"
      return
    fi
    sleep 0.1
  done
  nimbrel_fail "no window titled '$1' appeared within ${NIMBREL_WAIT_SECONDS} s"
}

# nimbrel_wait_gone ID: waits for window ID to go away.
nimbrel_wait_gone() {
  for _ in $(seq "$(nimbrel_turns)"); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  nimbrel_fail "window $1 is still there after ${NIMBREL_WAIT_SECONDS} s"
}

# nimbrel_geometry ID: sets WIDTH, HEIGHT, X and Y of window ID.
nimbrel_geometry() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$1") || { nimbrel_fail "window $1 is gone"; return; }
  eval "$geometry"
}

# nimbrel_capture ID FILE: writes what window ID shows on the screen to FILE.
nimbrel_capture() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  nimbrel_geometry "$1" || return
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# nimbrel_wait_painted ID: waits until window ID shows a picture (more than a
# handful of colours) that stays the same from one look to the next.
nimbrel_wait_painted() {
  local dir previous="" current colours
  dir=$(mktemp -d)
  for _ in $(seq "$(nimbrel_turns)"); do
    nimbrel_capture "$1" "$dir/look.ppm" || break
    current=$(md5sum <"$dir/look.ppm")
    colours=$(identify -format '%k' "$dir/look.ppm")
    if [[ "$current" == "$previous" && "$colours" -gt 16 ]]; then
      rm -rf "$dir"
      return 0
    fi
    previous=$current
    sleep 0.1
  done
  rm -rf "$dir"
  nimbrel_fail "window $1 did not finish painting within ${NIMBREL_WAIT_SECONDS} s"
}

# nimbrel_check_shot FILE WIDTH HEIGHT: FILE is a picture of that size with
# more than a handful of colours (a blank or missing capture fails).
nimbrel_check_shot() {
  local size colours
  [[ -s "$1" ]] || { nimbrel_fail "no screenshot at $1"; return; }
  size=$(identify -format '%wx%h' "$1" 2>/dev/null) || { nimbrel_fail "$1 is not a picture"; return; }
  [[ "$size" == "$2x$3" ]] || { nimbrel_fail "$1 is $size, not the window's $2x$3"; return; }
  colours=$(identify -format '%k' "$1")
  [[ "$colours" -gt 16 ]] || nimbrel_fail "$1 shows only $colours colours: the window was not drawn"
}

# nimbrel_shoot ID FILE: once window ID has painted, saves it as it is on the
# screen and checks the picture.
nimbrel_shoot() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  nimbrel_wait_painted "$1" || return
  nimbrel_capture "$1" "$2" || return
  nimbrel_geometry "$1" || return
  nimbrel_check_shot "$2" "$WIDTH" "$HEIGHT"
}

# nimbrel_start EXE: starts the program and waits for its main window; sets
# nimbrel_pid and nimbrel_main.
nimbrel_start() {
  [[ -f "$1" ]] || { nimbrel_fail "no program at $1"; return; }
  wine64 "$1" &
  nimbrel_pid=$!
  nimbrel_main=$(nimbrel_wait_window Nimbrel)
}

# nimbrel_close: closes the main window with Escape and waits for the program
# to end with exit code 0.
nimbrel_close() {
  local rc=0
  xdotool key Escape
  for _ in $(seq "$(nimbrel_turns)"); do
    kill -0 "$nimbrel_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$nimbrel_pid" 2>/dev/null && { nimbrel_fail "the program still runs after its window closed"; return; }
  wait "$nimbrel_pid" || rc=$?
  nimbrel_pid=
  ((rc == 0)) || nimbrel_fail "the program ended with code $rc"
}

# nimbrel_click_dlu ID DIALOG_W DIALOG_H X Y: clicks the point X,Y given in
# dialog units of a dialog whose client area is DIALOG_W x DIALOG_H units.
# Without a window manager Wine draws the frame itself, so the X window is the
# whole window: the frame's width and the caption follow from its size. With
# Wine's own fonts a dialog unit is 6/4 pixels across and 13/8 down (at 96 DPI).
nimbrel_click_dlu() {
  # nimbrel_geometry sets all six; SCREEN and WINDOW are declared only to keep them local.
  # shellcheck disable=SC2034
  local id=$1 dw=$2 dh=$3 x=$4 y=$5 WIDTH HEIGHT X Y SCREEN WINDOW
  nimbrel_geometry "$id" || return
  local border=$(((WIDTH - dw * 6 / 4) / 2))
  local top=$((HEIGHT - dh * 13 / 8 - border))
  xdotool mousemove --window "$id" $((border + x * 6 / 4)) $((top + y * 13 / 8)) click 1
}

# The main dialog's client area in dialog units, and the points clicked on it.
nimbrel_click_main() { nimbrel_click_dlu "$nimbrel_main" 343 213 "$1" "$2"; }
nimbrel_click_toggle() { nimbrel_click_main 108 152; }  # the middle of the toggle button (44,137 128x30)
nimbrel_click_about() { nimbrel_click_main 325 58; }    # the "About" link

# nimbrel_toggle [SHOT]: clicks the toggle button, saves the message box that
# reports the outcome to SHOT when given, answers it with Enter and waits for
# the main window to settle.
nimbrel_toggle() {
  local box
  nimbrel_click_toggle || return
  box=$(nimbrel_wait_window Nimbrel "$nimbrel_main") || return
  if [[ -n "${1:-}" ]]; then nimbrel_shoot "$box" "$1" || return; fi
  xdotool key Return
  nimbrel_wait_gone "$box"
}

# nimbrel_colour_count FILE GEOMETRY COLOUR: how many pixels of the GEOMETRY
# (WxH+X+Y) part of picture FILE are near COLOUR.
nimbrel_colour_count() {
  convert "$1" -crop "$2" +repage -fuzz 12% -fill black +opaque "$3" -fill white -opaque "$3" \
    -format '%[fx:round(mean*w*h)]' info:
}

# nimbrel_wait_shows STATE SECONDS [SHOT]: waits up to SECONDS for the main
# window's state word to be STATE (blocked in red, unblocked in blue, unknown
# in grey, and no other word's colour), then saves the window to SHOT when given.
nimbrel_wait_shows() {
  # shellcheck disable=SC2034
  local state=$1 seconds=$2 shot=${3:-} WIDTH HEIGHT X Y SCREEN WINDOW dir word colour
  local -A colours=([blocked]='rgb(255,0,0)' [unblocked]='rgb(0,102,255)' [unknown]='rgb(88,88,96)')
  [[ -n "${colours[$state]:-}" ]] || { nimbrel_fail "no state called '$state'"; return; }
  nimbrel_geometry "$nimbrel_main" || return
  # The state words' place (66,109 to 200,128 in dialog units), as nimbrel_click_dlu reckons.
  local border=$(((WIDTH - 343 * 6 / 4) / 2))
  local top=$((HEIGHT - 213 * 13 / 8 - border))
  local box="$((134 * 6 / 4))x$((19 * 13 / 8))+$((border + 66 * 6 / 4))+$((top + 109 * 13 / 8))"
  dir=$(mktemp -d)
  for _ in $(seq $((seconds * 10))); do
    if nimbrel_capture "$nimbrel_main" "$dir/look.ppm"; then
      local shows=1
      for word in "${!colours[@]}"; do
        colour=$(nimbrel_colour_count "$dir/look.ppm" "$box" "${colours[$word]}")
        if [[ "$word" == "$state" ]]; then ((colour > 50)) || shows=0; else ((colour < 5)) || shows=0; fi
      done
      if ((shows)); then
        rm -rf "$dir"
        if [[ -n "$shot" ]]; then nimbrel_shoot "$nimbrel_main" "$shot" || return; fi
        return 0
      fi
    fi
    sleep 0.1
  done
  rm -rf "$dir"
  nimbrel_fail "the window did not show $state within $seconds s"
}
