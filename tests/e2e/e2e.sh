#!/usr/bin/env bash
# e2e.sh NIMBREL_EXE NIMBREL_CLI_EXE ARTEFACT_DIR CLOSE_APP_REQUEST_EXE
# The real program under Wine, driven like a user would: it starts showing
# UNBLOCKED, a click on the toggle blocks (the prefix's hosts file gains the
# section), a second click unblocks, each message box is answered with Enter.
# Then, with the window open and untouched, nimbrel-cli blocks and unblocks,
# and the window shows each new state within a few seconds. A second start
# of the program ends at once, leaving the one window. Escape ends the
# process. Started again, the program ends when asked to close as Windows
# Installer's Restart Manager asks before an uninstall or upgrade
# (CLOSE_APP_REQUEST_EXE). Screenshots of the states go to ARTEFACT_DIR.
# Runs inside scripts/wine.sh (Wine prefix, Xvfb, unprivileged user).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/session/nimbrel-window.sh
source "$here/../../scripts/session/nimbrel-window.sh"

exe=$1
cli=$2
out=$3
close_app_request=$4
mkdir -p "$out"
# shellcheck source=tests/support/checks.sh
source "$here/../support/checks.sh"

nimbrel_keep_hosts '127.0.0.1 localhost\r\n::1 localhost\r\n'
hosts=$(nimbrel_hosts_file)

nimbrel_start "$exe" || stop "the main window did not appear"
nimbrel_shoot "$nimbrel_main" "$out/unblocked.png" || stop "no picture of the unblocked window"

nimbrel_toggle "$out/message-block.png" || stop "the block's message box did not come and go"
grep -q '^#        Nimbrel Start        #' "$hosts" || stop "no block section after the block"
[[ $(grep -c '^0\.0\.0\.0 ' "$hosts") -eq 207 ]] || stop "the block section does not hold 207 rows"
nimbrel_shoot "$nimbrel_main" "$out/blocked.png" || stop "no picture of the blocked window"

nimbrel_toggle "$out/message-unblock.png" || stop "the unblock's message box did not come and go"
grep -qi 'nimbrel start' "$hosts" && stop "the block section is still there after the unblock"
grep -q '^127\.0\.0\.1 localhost' "$hosts" || stop "the unblock lost the user's own lines"

# Another program changes the file; the window follows without being touched.
xdotool mousemove 0 0
nimbrel_wait_shows unblocked 5 || stop "the window does not show UNBLOCKED after the unblock"
wine64 "$cli" block >/dev/null || stop "nimbrel-cli block failed"
nimbrel_wait_shows blocked 5 "$out/cli-blocked.png" || stop "the window did not follow nimbrel-cli's block"
wine64 "$cli" unblock >/dev/null || stop "nimbrel-cli unblock failed"
nimbrel_wait_shows unblocked 5 "$out/cli-unblocked.png" || stop "the window did not follow nimbrel-cli's unblock"

# A second start finds the first one's window, brings it to the front and
# ends; the one window stays.
second=0
timeout 30 wine64 "$exe" || second=$?
((second == 0)) || stop "a second start of the program ended with code $second"
[[ $(nimbrel_windows Nimbrel) == "$nimbrel_main" ]] || stop "a second start left a window of its own"

# Escape closes the window, and with it the program.
nimbrel_close || stop "the program did not end cleanly"

# Asked as Windows Installer's Restart Manager asks, the open window closes
# and the program ends, leaving the hosts file as it was.
before=$(md5sum <"$hosts")
nimbrel_start "$exe" || stop "the main window did not appear a second time"
wine64 "$close_app_request" Nimbrel || stop "the window did not answer the request to close"
nimbrel_wait_gone "$nimbrel_main" || stop "the window stayed open after the request to close"
for _ in $(seq "$(nimbrel_turns)"); do
  kill -0 "$nimbrel_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$nimbrel_pid" 2>/dev/null && stop "the program still runs after the request to close"
wait "$nimbrel_pid" || stop "the program closed on request with code $?"
nimbrel_pid=
[[ $(md5sum <"$hosts") == "$before" ]] || stop "the close on request changed the hosts file"
echo "e2e: blocked and unblocked through the window and through nimbrel-cli, one window for two starts," \
  "closed when asked as by an uninstall; screenshots in $out"
