# shellcheck shell=bash
# Paths shared by the scripts. Sourced, not run.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Tests run as this unprivileged user: root (and Wine running as root) ignores
# the read-only attribute and write permissions, which the hosts-file tests depend on.
test_user=nimbrel-test
# Build trees, the Wine prefix and the test user's home live under one folder
# outside the work tree, which may sit under a home folder the test user cannot
# enter. build/ in the work tree links to it.
work_root=/var/tmp/nimbrel-$(printf '%s' "$repo" | md5sum | cut -c1-10)

build_dir() { echo "$work_root/$1"; }

# as_test_user COMMAND...: runs COMMAND as the unprivileged test user (or as
# ourselves when we are not root), with HOME inside the work root.
as_test_user() {
  mkdir -p "$work_root/home"
  if [[ $(id -u) -eq 0 ]]; then
    id -u "$test_user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir "$work_root/home" --shell /usr/sbin/nologin "$test_user"
    chown -R "$test_user:" "$work_root"
    runuser -u "$test_user" -- env HOME="$work_root/home" "$@"
  else
    env HOME="$work_root/home" "$@"
  fi
}

# Installs what is missing and builds Nimbrel.exe (x86_64); sets `session`, the
# staged window helpers, and `exe`, the program.
# shellcheck disable=SC2034 # both are for the caller
build_window_program() {
  "$repo/scripts/deps.sh"
  "$repo/scripts/build.sh" --target Nimbrel mingw64 >/dev/null
  session=$(build_dir mingw64)/stage/scripts/session
  exe=$(build_dir mingw64)/app/Nimbrel.exe
}
