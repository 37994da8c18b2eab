#!/usr/bin/env bash
# shade_render_test.sh SHADE-RENDER: checks the tool's arguments and that what
# it writes is a .bmp file that an ordinary reader takes, the right way up.
set -uo pipefail
tool=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../../support/checks.sh"

# Bad arguments: the usage line and exit status 2, no file.
bad_cases=(
  ""
  "6 100 100"
  "6 100 100 $out/a.bmp extra"
  "x 1 1 $out/a.bmp"
  "-1 1 1 $out/a.bmp"
  "+6 1 1 $out/a.bmp"
  "4294967296 1 1 $out/a.bmp"
  "6 0 1 $out/a.bmp"
  "6 1 0 $out/a.bmp"
  "6 1 -1 $out/a.bmp"
  "6 1x 1 $out/a.bmp"
  "6 2147483648 1 $out/a.bmp"
  "--button 6 10 10"
)
for args in "${bad_cases[@]}"; do
  # shellcheck disable=SC2086
  "$tool" $args >/dev/null 2>"$out/err"
  rc=$?
  [[ $rc -eq 2 ]] || fail "'$args' exited $rc, not 2"
  grep -q '^usage: shade-render' "$out/err" || fail "'$args' printed no usage line"
done
"$tool" 6 1 1 "" 2>/dev/null
[[ $? -eq 2 ]] || fail "an empty output name is not a usage error"
[[ ! -e $out/a.bmp ]] || fail "a bad call wrote a file"

# A bitmap too large for memory fails without writing.
"$tool" 6 65536 65536 "$out/huge.bmp" 2>/dev/null
[[ $? -eq 1 && ! -e $out/huge.bmp ]] || fail "an oversized bitmap did not fail cleanly"

# The file: 14-byte file header, 40-byte info header, 256 colours, rows of 8 bytes.
"$tool" 6 5 3 "$out/small.bmp" || fail "5x3 render failed"
size=$(stat -c %s "$out/small.bmp")
[[ $size -eq $((14 + 40 + 1024 + 8 * 3)) ]] || fail "5x3 file is $size bytes"
[[ $(head -c 2 "$out/small.bmp") == BM ]] || fail "no BM signature"
offset=$(od -An -tu4 -j10 -N4 "$out/small.bmp" | tr -d ' ')
[[ $offset -eq 1078 ]] || fail "pixel offset $offset, not 1078"

for effect in 0 1 2 3 4 5 6 7 8 9; do
  "$tool" "$effect" 30 20 "$out/e$effect.bmp" || fail "effect $effect failed"
  info=$(convert "$out/e$effect.bmp" -format '%w %h %[type]' info: 2>&1)
  [[ $info == "30 20 Palette" ]] || fail "effect $effect reads back as '$info'"
done

# The first row in the block is the bottom of the picture: a corner bump is
# bright at the top-left and dark at the bottom-right.
"$tool" 6 100 100 "$out/corner.bmp"
brighter=$(convert "$out/corner.bmp" -format '%[fx:p{0,0}.r > p{99,99}.r + 0.2]' info:)
[[ $brighter == 1 ]] || fail "corner bump is upside down or flat"

"$tool" --button 6 120 40 "$out/button" || fail "button set failed"
declare -A sizes=([normal]="120 40" [hover]="120 40" [pressed]="120 40" [disabled]="120 40"
                  [focus-horizontal]="111 1" [focus-vertical]="1 32")
for name in "${!sizes[@]}"; do
  info=$(convert "$out/button-$name.bmp" -format '%w %h' info: 2>&1)
  [[ $info == "${sizes[$name]}" ]] || fail "button-$name is '$info', not '${sizes[$name]}'"
done
cmp -s "$out/button-normal.bmp" "$out/button-disabled.bmp" || fail "disabled differs from normal"
cmp -s "$out/button-hover.bmp" "$out/button-pressed.bmp" || fail "pressed differs from hover"
cmp -s "$out/button-normal.bmp" "$out/button-hover.bmp" && fail "hover is not brighter than normal"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "shade-render: all checks passed"
