#!/usr/bin/env bash
# check_sizes.sh NIMBREL.EXE NIMBREL-CLI.EXE: prints the size of each shipping
# i686 program beside its goal, and fails when one is larger.
set -uo pipefail
(($# == 2)) || { echo "usage: check_sizes.sh NIMBREL.EXE NIMBREL-CLI.EXE" >&2; exit 2; }
failures=0
check() {  # FILE GOAL-BYTES
  local size
  size=$(stat -c %s "$1") || { echo "FAIL: cannot read $1"; failures=$((failures + 1)); return; }
  if ((size <= $2)); then
    printf 'ok: %s is %d bytes, goal %d\n' "$(basename "$1")" "$size" "$2"
  else
    printf 'FAIL: %s is %d bytes, %d over its goal of %d\n' "$(basename "$1")" "$size" $((size - $2)) "$2"
    failures=$((failures + 1))
  fi
}
check "$1" 780000
check "$2" 215000
((failures == 0))
