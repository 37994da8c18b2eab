#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Wine and Xvfb: the
# main window unblocked, blocked and unknown (a hosts file it cannot read), the
# toggle's context menu, the allowed and blocked sites dialog, and the About
# box, into docs/screenshots/, and the unblocked window and the About box at
# 144 and 192 DPI.
# The prefix's hosts file is put back afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
build_window_program
out=$work_root/screenshots
mkdir -p "$out"
names=(main-unblocked main-blocked main-unknown context-menu sites about)
for name in "${names[@]}"; do rm -f "$out/$name.png"; done

"$here/wine.sh" bash "$session/take-screenshots.sh" "$exe" "$out"

# The unblocked window and the About box again at 150 % and 200 %.
for dpi in 144 192; do
  mkdir -p "$out/$dpi"
  rm -f "$out/$dpi/main-unblocked.png" "$out/$dpi/about.png"
  "$here/wine.sh" bash "$session/at-dpi.sh" "$dpi" bash "$session/take-screenshots.sh" "$exe" "$out/$dpi" scaled
  cp "$out/$dpi/main-unblocked.png" "$out/main-$dpi-dpi.png" 2>/dev/null || true
  cp "$out/$dpi/about.png" "$out/about-$dpi-dpi.png" 2>/dev/null || true
  names+=("main-$dpi-dpi" "about-$dpi-dpi")
done

mkdir -p "$repo/docs/screenshots"
for name in "${names[@]}"; do
  [[ -s "$out/$name.png" ]] || { echo "screenshots: $name.png was not taken" >&2; exit 1; }
  convert "$out/$name.png" -strip -define png:exclude-chunks=date,time "$repo/docs/screenshots/$name.png"
done
echo "screenshots: docs/screenshots/{main-unblocked,main-blocked,main-unknown,context-menu,sites,about}.png and main-, about-{144,192}-dpi.png"
