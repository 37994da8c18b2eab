#!/usr/bin/env bash
# build.sh PRESET...  configures (once) and builds each preset.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
mkdir -p "$work_root"
ln -sfn "$work_root" "$repo/build"
for preset in "$@"; do
  dir=$(build_dir "$preset")
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake --preset "$preset" -B "$dir" -S "$repo" >/dev/null
  fi
  echo "build: $preset in $dir"
  cmake --build "$dir" --parallel "$(nproc)"
done
