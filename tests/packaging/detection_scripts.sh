#!/usr/bin/env bash
# detection_scripts.sh DIR: the deployment scripts that package.sh ships, in
# each state of a machine, under Wine in a fresh prefix of its own (DIR/prefix),
# as the calling unprivileged user. DIR holds the scripts as shipped and the
# x86_64 nimbrel-cli.exe.
#
# PowerShell is not on these machines: each .ps1 is mirrored here, its exit
# codes' states and its not-installed line read from the script itself, and the
# mirror is fed what the real nimbrel-cli.exe answers under Wine in each state:
# not installed, unblocked, blocked, blocked with an outdated list, a hosts file
# it cannot read. The Group Policy start-up script is a .cmd and runs for real
# in Wine's cmd.
set -uo pipefail
dir=$(cd "$1" && pwd)
export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" PATH=/usr/lib/wine:$PATH
export HOME=$dir/home

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
ok() { echo "ok: $*"; }
[[ $(id -u) -ne 0 ]] || { echo "FAIL: run this as an unprivileged user: Wine as root reads every file"; exit 1; }

win() { wine64 "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$HOME"
wine64 wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1' EXIT
c=$WINEPREFIX/drive_c
hosts=$c/windows/system32/drivers/etc/hosts
installed=$c/Program\ Files/Nimbrel/nimbrel-cli.exe

# --- what each script does with what nimbrel-cli answers
script_text() { tr -d '\r' <"$dir/$1"; }
# The script's "if (-not $cli) { ['OUTPUT'; ]exit N }" line: "N OUTPUT".
not_installed_line() {
  script_text "$1" | sed -n "s/^if (-not \$cli) { \(.*\)exit \([0-9]\) }\$/\2 \1/p" | sed "s/ '\(.*\)'; \$/ \1/; s/ \$//"
}
# The script's table of status exit codes: "CODE STATE" lines.
state_table() { script_text "$1" | grep -oP "\d+ = '[A-Z ]+'" | sed "s/ = '\(.*\)'/ \1/"; }
state_of() { awk -v c="$2" '$1 == c { $1 = ""; print substr($0, 2) }' <<<"$(state_table "$1")"; }
status_code() { win "$(winpath "$installed")" status >/dev/null; }
# Windows path of a file in the prefix's C: drive, or through Z: elsewhere.
winpath() {
  local p=$1 drive=Z:
  [[ $p == "$c"/* ]] && { p=${p#"$c"}; drive=C:; }
  p=${p//\//\\}
  printf '%s%s' "$drive" "$p"
}

# Each mirror prints the script's output and returns its exit code.
run_configmgr_discovery() {
  local line code state
  if [[ ! -f $installed ]]; then line=$(not_installed_line configmgr-discovery.ps1); echo "${line#* }"; return "${line%% *}"; fi
  status_code; code=$?
  state=$(state_of configmgr-discovery.ps1 "$code")
  [[ -n $state ]] || return 1
  echo "$state"
}
run_intune_detection() {
  local line code state
  if [[ ! -f $installed ]]; then line=$(not_installed_line intune-detection.ps1); echo "${line#* }"; return "${line%% *}"; fi
  status_code; code=$?
  state=$(state_of intune-detection.ps1 "$code")
  [[ -z $state ]] || echo "$state"
  [[ $state == BLOCKED ]]
}
run_configmgr_detection() {
  local line code version wanted
  if [[ ! -f $installed ]]; then line=$(not_installed_line configmgr-detection.ps1); return "${line%% *}"; fi
  status_code; code=$?
  ((code == 3 || code == 4)) && return 0
  ((code == 0)) || return 1
  version=$(win "$(winpath "$installed")" --version | sed 's/^nimbrel-cli //')
  wanted=$(script_text configmgr-detection.ps1 | grep -oP "\[version\]'\K[0-9.]+(?=')")
  [[ $(printf '%s\n' "$wanted" "$version" | sort -V | head -n 1) == "$wanted" ]] && echo "Nimbrel $version, BLOCKED"
  return 0
}

# expect STATE SCRIPT OUTPUT CODE: the script's output and exit code in STATE.
expect() {
  local out rc
  out=$("run_${2//-/_}"); rc=$?
  if [[ $out == "$3" && $rc -eq $4 ]]; then ok "$1: $2 prints '${out}', exit code $rc"
  else fail "$1: $2 prints '$out', exit code $rc; expected '$3', exit code $4"; fi
}
# The scripts' lines that the mirrors read must be there at all.
for script in configmgr-discovery.ps1 intune-detection.ps1 configmgr-detection.ps1; do
  [[ -n $(not_installed_line "$script") ]] || fail "$script has no not-installed line the mirror can read"
done
for script in configmgr-discovery.ps1 intune-detection.ps1; do
  [[ $(state_table "$script" | wc -l) -eq 3 ]] || fail "$script has no table of the three states"
done

# The prefix's hosts file with its block section made outdated.
outdate() { sed -i '0,/^0\.0\.0\.0 /s/^0\.0\.0\.0 [^\r]*/0.0.0.0 retired.example/' "$hosts"; }
original_hosts=$(cat "$hosts")

# --- the table of states: ConfigMgr discovery, ConfigMgr application detection, Intune detection
expect "not installed" configmgr-discovery 'NOT INSTALLED' 0
expect "not installed" configmgr-detection '' 0
expect "not installed" intune-detection 'NOT INSTALLED' 1
gpo=$(winpath "$dir/group-policy-startup.cmd")
out=$(win cmd /c "$gpo" 2>&1); rc=$?
if [[ $rc -eq 1 && $(cat "$hosts") == "$original_hosts" ]]; then ok "not installed: group-policy-startup.cmd exits 1 and changes nothing"
else fail "not installed: group-policy-startup.cmd: exit code $rc: $out"; fi

mkdir -p "$(dirname "$installed")"
cp "$dir/nimbrel-cli.exe" "$installed"
expect "unblocked" configmgr-discovery UNBLOCKED 0
expect "unblocked" configmgr-detection '' 0
expect "unblocked" intune-detection UNBLOCKED 1
# The start-up script blocks an unblocked machine, for real in Wine's cmd.
out=$(win cmd /c "$gpo"); rc=$?
if [[ $rc -eq 0 && $(grep -c '^0\.0\.0\.0 ' "$hosts") -eq 207 ]]; then ok "unblocked: group-policy-startup.cmd blocked it, exit code 0"
else fail "unblocked: group-policy-startup.cmd: exit code $rc: $out"; fi

expect "blocked" configmgr-discovery BLOCKED 0
expect "blocked" configmgr-detection "Nimbrel $(win "$(winpath "$installed")" --version | sed 's/^nimbrel-cli //'), BLOCKED" 0
expect "blocked" intune-detection BLOCKED 0

outdate
expect "outdated" configmgr-discovery OUTDATED 0
expect "outdated" configmgr-detection '' 0
expect "outdated" intune-detection OUTDATED 1

# A hosts file nimbrel-cli cannot read: its state cannot be told.
chmod 000 "$hosts"
status_code; rc=$?
if [[ $rc -eq 1 ]]; then ok "unreadable hosts file: nimbrel-cli status exits 1"
else fail "unreadable hosts file: nimbrel-cli status exits $rc, expected 1"; fi
expect "unreadable hosts file" configmgr-discovery '' 1
expect "unreadable hosts file" configmgr-detection '' 1
expect "unreadable hosts file" intune-detection '' 1
chmod 644 "$hosts"

# An application of a later version than the one installed is not detected.
sed -i "s/\[version\]'[0-9.]*'/[version]'255.0.0'/" "$dir/configmgr-detection.ps1"
win "$(winpath "$installed")" block >/dev/null
expect "blocked by an older version" configmgr-detection '' 0

((failures == 0)) || { echo "$failures check(s) failed; the prefix stays in $WINEPREFIX"; exit 1; }
wineserver -k >/dev/null 2>&1
rm -rf "$WINEPREFIX" "$HOME"
echo "PASS: the deployment scripts in every state"
