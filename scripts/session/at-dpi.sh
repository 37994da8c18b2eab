#!/usr/bin/env bash
# at-dpi.sh DPI COMMAND...: runs COMMAND with Wine's display at DPI
# (HKCU\Control Panel\Desktop LogPixels) and NIMBREL_TEST_DPI set to it, then
# puts the display back at 96 DPI. Wine reads the value when its server
# starts, so the server is stopped before and after, and started warm again.
# Runs inside scripts/wine.sh's session; nothing else may use the prefix
# meanwhile (ctest: RUN_SERIAL).
set -euo pipefail
dpi=$1
shift

set_dpi() {
  wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    { echo "at-dpi: could not set LogPixels to $1" >&2; return 1; }
  wineserver -k 2>/dev/null || true
  wineserver -w
  # Started here, Wine's server and its desktop and services would hold the
  # caller's output open (ctest waits for it to close): they get none.
  wineserver -p </dev/null >/dev/null 2>&1
  wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
}

back_at_96() {
  local rc=$?
  set_dpi 96 || rc=1
  exit "$rc"
}
trap back_at_96 EXIT
set_dpi "$dpi"
NIMBREL_TEST_DPI=$dpi "$@"
