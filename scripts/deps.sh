#!/usr/bin/env bash
# deps.sh [browsers]  installs whatever Debian packages the build, the tests and
# the run command need and are missing; with `browsers`, also the two browsers
# of the real-client pass (large: only the pass that needs them asks). Safe to
# run again: it installs nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  ccache wine wine64 xvfb xauth xdotool imagemagick fonts-wine fonts-dejavu-core python3 python3-pil valgrind
  # The lint pass: the sources' format and the shell scripts.
  clang-format shellcheck
  # Releases: the MSI, signing, and the DNS servers the exported list is tested with (the
  # tests start their own unbound; on a machine run by systemd the package also starts its service).
  wixl msitools osslsigncode openssl unbound dnsmasq-base bind9-dnsutils
  # The Debian package of nimbrel-cli: built with dpkg-deb, checked with lintian.
  dpkg-dev lintian
  # The lint pass installs its workflow validator from the npm registry.
  nodejs
)
[[ ${1:-} == browsers ]] && packages+=(chromium firefox-esr)
# Debian's nodejs comes without npm; other builds of nodejs carry their own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# wine32 makes /usr/bin/wine pick a 32-bit loader this kernel cannot run; we call wine64 directly.
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
