#!/usr/bin/env bash
# Renders every shade effect and a shaded button's image set to PNG pictures
# in docs/shades/ (shown in docs/look.md), with shade-render and ImageMagick.
# Each shade-render run starts rand()'s default sequence, so the pictures come
# out the same on every run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
"$here/build.sh" native >/dev/null
render=$(build_dir native)/tools/shade-render/shade-render
docs=$repo/docs/shades
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$docs"

png() {  # png IN.bmp OUT.png [convert options...]: a PNG without time stamps
  local in=$1 out=$2
  shift 2
  convert "$in" "$@" -strip -define png:exclude-chunks=date,time "$out"
}

names=(noise diagonal row-ramp column-ramp row-bump column-bump corner-bump bevel-bump scratches)
for effect in "${!names[@]}"; do
  "$render" "$effect" 240 140 "$tmp/effect.bmp"
  png "$tmp/effect.bmp" "$docs/effect-$effect-${names[$effect]}.png"
done

# The button image set as the main dialog's big button uses it (corner bump,
# focus margin 4), and the normal image with the focus lines where the button
# draws them: at the margin, one pixel in from each corner.
w=180 h=48 m=4
"$render" --button 6 "$w" "$h" "$tmp/button"
for image in normal hover pressed disabled; do
  png "$tmp/button-$image.bmp" "$docs/button-$image.png"
done
png "$tmp/button-normal.bmp" "$docs/button-focused.png" \
  "$tmp/button-focus-horizontal.bmp" -geometry "+$((m + 1))+$m" -composite \
  "$tmp/button-focus-horizontal.bmp" -geometry "+$((m + 1))+$((h - m))" -composite \
  "$tmp/button-focus-vertical.bmp" -geometry "+$m+$((m + 1))" -composite \
  "$tmp/button-focus-vertical.bmp" -geometry "+$((w - m))+$((m + 1))" -composite
echo "render-shades: pictures in ${docs#"$repo"/}"
