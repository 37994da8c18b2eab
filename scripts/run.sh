#!/usr/bin/env bash
# Runs Nimbrel. Until the window exists, this runs the console companion on a
# project-local hosts file, so a trial never touches this machine's own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
"$here/deps.sh"

dir=$(build_dir native)
mkdir -p "$work_root"
ln -sfn "$work_root" "$repo/build"
[[ -f "$dir/build.ninja" ]] || cmake --preset native -B "$dir" -S "$repo" >/dev/null
cmake --build "$dir" --target nimbrel-cli >/dev/null

cli="$dir/tools/cli/nimbrel-cli"
hosts="$dir/demo-hosts"
printf '127.0.0.1 localhost\n::1 localhost\n' >"$hosts"
for command in status block status unblock status; do
  echo "\$ nimbrel-cli --hosts build/native/demo-hosts $command"
  "$cli" --hosts "$hosts" "$command"
  if [[ $command == block ]]; then
    echo "\$ head -n 6 build/native/demo-hosts"
    head -n 6 "$hosts"
  fi
done
