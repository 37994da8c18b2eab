#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Wine and Xvfb: the
# main window unblocked and blocked, and the About box, into docs/screenshots/.
# The prefix's hosts file is put back afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
"$here/deps.sh"
"$here/build.sh" mingw64 >/dev/null
exe=$(build_dir mingw64)/app/Nimbrel.exe
out=$work_root/screenshots
mkdir -p "$out"

inner=$(cat <<'INNER'
set -euo pipefail
source "$NIMBREL_REPO/scripts/nimbrel-window.sh"
exe=$1 out=$2
hosts=$(nimbrel_hosts_file)
saved=$(mktemp)
cp "$hosts" "$saved"
trap 'cp "$saved" "$hosts"; rm -f "$saved"' EXIT
printf '127.0.0.1 localhost\r\n' >"$hosts"

wine64 "$exe" &
pid=$!
main=$(nimbrel_wait_window Nimbrel)
sleep 0.5
nimbrel_shoot "$main" "$out/main-unblocked.png"

nimbrel_toggle "$main"
xdotool mousemove 0 0  # no hover look in the picture
sleep 0.5
nimbrel_shoot "$main" "$out/main-blocked.png"

nimbrel_click_dlu "$main" 343 213 325 58  # the "About" link
about=$(nimbrel_wait_window "About Nimbrel")
xdotool mousemove 0 0
sleep 0.5
nimbrel_shoot "$about" "$out/about.png"
xdotool key Escape
nimbrel_wait_gone "$about"

nimbrel_toggle "$main"
xdotool key Escape
wait "$pid"
INNER
)
"$here/wine.sh" bash -c "$inner" bash "$exe" "$out"

mkdir -p "$repo/docs/screenshots"
for name in main-unblocked main-blocked about; do
  convert "$out/$name.png" -strip -define png:exclude-chunks=date,time "$repo/docs/screenshots/$name.png"
done
echo "screenshots: docs/screenshots/{main-unblocked,main-blocked,about}.png"
