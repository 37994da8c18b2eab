# shellcheck shell=bash
# What the test scripts share for their checks. Sourced, not run; a script
# staged into the build tree is staged with this file beside its own folder.
#
# fail REASON: reports a failed check and goes on; `failures` counts them, for
# the script's last line to exit non-zero on.
# stop REASON: a failure the rest cannot run after: one line on stderr, exit 1.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
stop() { echo "${0##*/}: $*" >&2; exit 1; }
