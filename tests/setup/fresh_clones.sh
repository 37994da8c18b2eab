#!/usr/bin/env bash
# fresh_clones.sh: the README's commands work wherever a checkout lives. Clones
# the last commit into a folder of mode 0700 owned by root and into a path with
# a space; from each, the native test pass must pass and scripts/run.sh must
# leave a screenshot of the main window. A program that cannot show its window
# must make run.sh fail with a reason. Runs as root (scripts/test.sh setup).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
[[ $(id -u) -eq 0 ]] || stop "needs root, to make folders the test user cannot enter"
[[ -z "$(git -C "$repo" status --porcelain)" ]] || echo "fresh_clones: testing the last commit; uncommitted changes are not in the clones"

top=$(mktemp -d)
clones=("$top/private" "$top/with space/clone")
cleanup() {
  local clone
  for clone in "${clones[@]}"; do
    # Each clone's build trees and Wine prefix live in a work root of its own.
    [[ -f "$clone/scripts/common.sh" ]] && bash -c 'source "$1/scripts/common.sh" && rm -rf "$work_root"' _ "$clone"
  done
  rm -rf "$top"
}
trap cleanup EXIT
[[ $(stat -c %a "$top") == 700 ]] || stop "$top is not mode 0700"

for clone in "${clones[@]}"; do
  mkdir -p "$(dirname "$clone")"
  git clone -q "$repo" "$clone"
  echo "-- $clone"
  "$clone/scripts/test.sh" native >"$top/native.log" 2>&1 || { tail -n 30 "$top/native.log"; stop "native tests failed in '$clone'"; }
  tail -n 1 "$top/native.log"
  env -u DISPLAY "$clone/scripts/run.sh" >"$top/run.log" 2>&1 || { tail -n 20 "$top/run.log"; stop "run.sh failed in '$clone'"; }
  tail -n 1 "$top/run.log"
  shot="$clone/build/screenshots/nimbrel.png"
  read -r width height colours < <(identify -format '%w %h %k\n' "$shot") || stop "no screenshot in '$clone'"
  ((width >= 500 && height >= 300 && colours > 16)) ||
    stop "the screenshot in '$clone' is ${width}x${height} with $colours colours, not the main window"
done

# A program that cannot show its window: run.sh fails and says why.
# It lies in the clone's work root, where the test user can read it.
broken="$(readlink -f "${clones[0]}/build")/broken.exe"
printf 'not a program' >"$broken"
chmod 0644 "$broken"
if NIMBREL_EXE="$broken" env -u DISPLAY "${clones[0]}/scripts/run.sh" >"$top/run.log" 2>&1; then
  stop "run.sh reported success for a program that shows no window"
fi
grep -q "ended before a window" "$top/run.log" || { cat "$top/run.log"; stop "run.sh failed without saying why"; }
grep -q "screenshot of the main window saved" "$top/run.log" && stop "run.sh claimed a screenshot it did not take"
echo "fresh_clones: both clones pass; run.sh fails with a reason when no window shows"
