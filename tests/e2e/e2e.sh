#!/usr/bin/env bash
# e2e.sh NIMBREL_EXE ARTEFACT_DIR
# The real program under Wine, driven like a user would: it starts showing
# UNBLOCKED, a click on the toggle blocks (the prefix's hosts file gains the
# section), a second click unblocks, each message box is answered with Enter,
# and Escape ends the process. Screenshots of both states go to ARTEFACT_DIR.
# Runs inside scripts/wine.sh (Wine prefix, Xvfb, unprivileged user).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/nimbrel-window.sh"

exe=$1
out=$2
mkdir -p "$out"
hosts=$(nimbrel_hosts_file)
saved=$(mktemp)
cp "$hosts" "$saved"
pid=
finish() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  cp "$saved" "$hosts"
  rm -f "$saved"
}
trap finish EXIT
fail() { echo "e2e: $*" >&2; exit 1; }

printf '127.0.0.1 localhost\r\n::1 localhost\r\n' >"$hosts"

wine64 "$exe" &
pid=$!
main=$(nimbrel_wait_window Nimbrel)
sleep 0.5  # let it paint
nimbrel_shoot "$main" "$out/unblocked.png"

nimbrel_toggle "$main" "$out/message-block.png" || fail "the block's message box did not come and go"
grep -q '^#        Nimbrel Start        #' "$hosts" || fail "no block section after the block"
[[ $(grep -c '^0\.0\.0\.0 ' "$hosts") -eq 207 ]] || fail "the block section does not hold 207 rows"
sleep 0.3
nimbrel_shoot "$main" "$out/blocked.png"

nimbrel_toggle "$main" "$out/message-unblock.png" || fail "the unblock's message box did not come and go"
grep -qi 'nimbrel start' "$hosts" && fail "the block section is still there after the unblock"
grep -q '^127\.0\.0\.1 localhost' "$hosts" || fail "the unblock lost the user's own lines"

# Escape closes the window, and with it the program.
xdotool key Escape
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after its window closed"
wait "$pid" || fail "the program ended with code $?"
pid=
echo "e2e: blocked and unblocked through the window; screenshots in $out"
