#!/usr/bin/env bash
# collect.sh OUT: after scripts/test.sh, copies into OUT what the CI's Windows
# job runs natively:
#   tests/...  every x86_64 GoogleTest program (*_test.exe), in its folder of
#              the build tree's tests/, with the DLLs beside it (the
#              planted-DLL fixture);
#   x86/, x64/ Nimbrel.exe and nimbrel-cli.exe of the i686 and x86_64 builds;
#   packages/  what scripts/package.sh makes: both MSIs and the deployment
#              scripts, which run-tests.ps1 installs and runs on real Windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/../../scripts/common.sh"

fail() { echo "collect: $*" >&2; exit 1; }
(($# == 1)) || fail "usage: collect.sh OUT"
out=$1
x64_build=$(build_dir mingw64)
x86_build=$(build_dir mingw32)

rm -rf "$out"
mkdir -p "$out/tests"
mapfile -t tests < <(cd "$x64_build/tests" 2>/dev/null && find . -path '*/CMakeFiles' -prune -o -name '*_test.exe' -type f -print | sort)
((${#tests[@]})) || fail "no *_test.exe in $x64_build/tests: run scripts/test.sh wine first"
for test in "${tests[@]}"; do
  folder=$(dirname "$test")
  mkdir -p "$out/tests/$folder"
  cp "$x64_build/tests/$test" "$out/tests/$folder/"
  find "$x64_build/tests/$folder" -maxdepth 1 -name '*.dll' -type f -exec cp {} "$out/tests/$folder/" \;
done

for arch in x86 x64; do
  build=$x86_build
  [[ $arch == x64 ]] && build=$x64_build
  mkdir -p "$out/$arch"
  for program in app/Nimbrel.exe tools/cli/nimbrel-cli.exe; do
    [[ -f $build/$program ]] || fail "no $build/$program: run scripts/test.sh i686 wine first"
    cp "$build/$program" "$out/$arch/"
  done
done

"$here/../../scripts/package.sh" --out "$out/packages" >/dev/null || fail "scripts/package.sh failed"
version=$(sed -n 's/^project(Nimbrel VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
for package in "Nimbrel-$version-x86.msi" "Nimbrel-$version-x64.msi" configmgr-discovery.ps1 configmgr-detection.ps1 \
  intune-detection.ps1 remediation.ps1 group-policy-startup.cmd; do
  [[ -s $out/packages/$package ]] || fail "scripts/package.sh made no $package"
done

# Every program copied is a Windows executable.
count=0
while IFS= read -r -d '' program; do
  [[ $(head -c 2 "$program") == MZ ]] || fail "$program is not a Windows executable"
  count=$((count + 1))
done < <(find "$out" -path "$out/packages" -prune -o -name '*.exe' -print0)
((count == ${#tests[@]} + 4)) || fail "copied $count programs, expected ${#tests[@]} tests and 4 shipping programs"
echo "collect: ${#tests[@]} test programs, 4 shipping programs and the packages in $out"
