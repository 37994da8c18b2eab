#!/usr/bin/env bash
# msi_round_trip.sh DIR: an administrator's path through the x64 MSI under
# Wine, in a fresh Wine prefix of its own (DIR/prefix), as the calling
# unprivileged user. DIR holds:
#   old.msi, new.msi   the package, and the same package stamped one version later
#   x86.msi            the x86 package of old.msi's version
#   Nimbrel.exe, nimbrel-cli.exe, app.ico   what the package must install
#
# Steps: install old.msi silently, which leaves the unblocked hosts file as it
# was; find both programs, the Start-menu shortcut and the Programs and
# Features entry; run the installed nimbrel-cli status, then block, and read
# the prefix's hosts file; give it an outdated section and refresh it; install
# new.msi over it (the major upgrade replaces the old version); block again; try
# old.msi again (refused: a newer version is installed); put another program in
# place of the installed nimbrel-cli.exe and uninstall silently; find the
# folder, shortcut and entry gone and the hosts file without the block section,
# which only the package's own copy of nimbrel-cli can have taken out. Then
# block with the built nimbrel-cli, outdate the section, install new.msi again
# and find the section renewed by the install's refresh; uninstall again.
# Between these: the same package run again and repaired (InstallLocation kept,
# the repair's refresh renews an outdated section), and at the end the x86 and
# x64 packages installed one after the other, each replacing the other.
set -uo pipefail
dir=$(cd "$1" && pwd)
export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" PATH=/usr/lib/wine:$PATH
export HOME=$dir/home

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
ok() { echo "ok: $*"; }
fatal() { echo "FAIL: $*"; exit 1; }
[[ $(id -u) -ne 0 ]] || fatal "run this as an unprivileged user: Wine as root ignores file rights"

# Windows path of a file under this folder, through Wine's Z: drive.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Runs a Windows program; its output with CR LF made LF, and its exit status.
win() { wine64 "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
msiexec() { win msiexec "$@" /qn /norestart >/dev/null; }
product_property() { msiinfo export "$1" Property | tr -d '\r' | awk -v p="$2" '$1 == p { print $2 }'; }
uninstall_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"; }
reg_value() {  # KEY NAME: the value's data, or nothing
  win reg query "$1" /v "$2" | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}

old_code=$(product_property "$dir/old.msi" ProductCode)
new_code=$(product_property "$dir/new.msi" ProductCode)
old_version=$(product_property "$dir/old.msi" ProductVersion)
new_version=$(product_property "$dir/new.msi" ProductVersion)
[[ -n $old_code && -n $new_code && $old_code != "$new_code" ]] || fatal "the two packages need product codes of their own"

rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$HOME"
wine64 wineboot --init >/dev/null 2>&1
wineserver -w
# One Wine server for the rest, detached from our output.
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1' EXIT

c=$WINEPREFIX/drive_c
install_dir="$c/Program Files/Nimbrel"
hosts=$c/windows/system32/drivers/etc/hosts
cli='C:\Program Files\Nimbrel\nimbrel-cli.exe'
# With ALLUSERS=1 Windows puts the shortcut in the all-users Start menu; Wine 8
# puts it in the installing user's.
shortcuts=("$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Nimbrel.lnk"
           "$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Nimbrel.lnk")
shortcut_count() { local n=0 s; for s in "${shortcuts[@]}"; do [[ -f $s ]] && n=$((n + 1)); done; echo $n; }
original_hosts=$(mktemp)
cp "$hosts" "$original_hosts"

# The prefix's hosts file with its block section made outdated: the first
# row of the list swapped for one the list does not hold.
outdate() { sed -i '0,/^0\.0\.0\.0 /s/^0\.0\.0\.0 [^\r]*/0.0.0.0 retired.example/' "$hosts"; }

# --- install
msiexec /i "$(winpath "$dir/old.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i old.msi /qn: exit code 0"
else fail "msiexec /i old.msi /qn: exit code $rc"; fi
# The package's refresh ran on an unblocked file: not a byte changed.
if cmp -s "$hosts" "$original_hosts"; then ok "the install left the unblocked hosts file as it was, byte for byte"
else fail "the install changed the unblocked hosts file"; fi
for program in Nimbrel.exe nimbrel-cli.exe; do
  if cmp -s "$install_dir/$program" "$dir/$program"; then ok "installed Program Files\\Nimbrel\\$program"
  else fail "Program Files\\Nimbrel\\$program is missing or not the built program"; fi
done
if [[ $(shortcut_count) -eq 1 ]]; then ok "Start-menu shortcut Nimbrel.lnk"
else fail "no Start-menu shortcut Nimbrel.lnk"; fi
if grep -aq 'Nimbrel.exe' "${shortcuts[@]}" 2>/dev/null; then ok "the shortcut points at Nimbrel.exe"
else fail "the shortcut does not point at Nimbrel.exe"; fi
key=$(uninstall_key "$old_code")
want=("DisplayName=Nimbrel" "DisplayVersion=$old_version" "Publisher=Nimbrel developers"
      "HelpLink=https://www.nimbrel.org/help/" "URLUpdateInfo=https://www.nimbrel.org/download/"
      "URLInfoAbout=https://www.nimbrel.org/")
for pair in "${want[@]}"; do
  name=${pair%%=*} value=${pair#*=}
  got=$(reg_value "$key" "$name")
  if [[ $got == "$value" ]]; then ok "Programs and Features: $name = $got"
  else fail "Programs and Features: $name is '$got', expected '$value'"; fi
done
kb=$(( ($(stat -c %s "$dir/Nimbrel.exe") + $(stat -c %s "$dir/nimbrel-cli.exe") + 1023) / 1024 ))
location_is() {  # KEY FOLDER WHEN: the entry's InstallLocation
  local got
  got=$(reg_value "$1" InstallLocation)
  if [[ $got == "$2" ]]; then ok "Programs and Features: InstallLocation = $got $3"
  else fail "Programs and Features: InstallLocation is '$got' $3, expected '$2'"; fi
}
want_location="${cli%nimbrel-cli.exe}"
location_is "$key" "$want_location" "after the install"
got=$(reg_value "$key" Size)
if [[ $got == "$kb" ]]; then ok "Programs and Features: Size = $got KB"
else fail "Programs and Features: Size is '$got', expected $kb"; fi
icon=$(win reg query 'HKLM\Software\Classes\Installer\Products' /s | awk '$1 == "ProductIcon" { print $3 }' | grep -F "$old_code")
icon_file=$c/${icon#C:\\}
icon_file=${icon_file//\\//}
if [[ -n $icon ]] && cmp -s "$icon_file" "$dir/app.ico"; then ok "Programs and Features icon: $icon"
else fail "no product icon registered for $old_code"; fi

# --- the installed companion
# status: 3 unblocked, 0 blocked with this version's list, 4 outdated.
status_is() {  # CODE FIRST-LINE WHEN
  local out rc
  out=$(win "$cli" status); rc=$?
  if [[ $rc -eq $1 && ${out%%$'\n'*} == "$2" ]]; then ok "nimbrel-cli status $3: $2, exit code $rc"
  else fail "nimbrel-cli status $3: '$out', exit code $rc, expected $2 and $1"; fi
}
status_is 3 UNBLOCKED "after the install"
out=$(win "$cli" block); rc=$?
if [[ $rc -eq 0 ]]; then ok "nimbrel-cli block: exit code 0"
else fail "nimbrel-cli block: exit code $rc: $out"; fi
rows=$(grep -c '^0\.0\.0\.0 ' "$hosts")
if grep -q 'Nimbrel Start' "$hosts" && grep -q 'Nimbrel End' "$hosts" && [[ $rows -eq 207 ]]; then
  ok "the prefix's hosts file holds the block section, $rows rows"
else
  fail "the prefix's hosts file holds no whole block section ($rows rows)"
fi
status_is 0 BLOCKED "after the block"
outdate
status_is 4 BLOCKED "with an outdated section"
out=$(win "$cli" refresh); rc=$?
if [[ $rc -eq 0 ]] && ! grep -q retired.example "$hosts"; then ok "nimbrel-cli refresh renewed the outdated section"
else fail "nimbrel-cli refresh: exit code $rc: $out"; fi
status_is 0 BLOCKED "after the refresh"

# --- the same package again, then a repair (what Programs and Features' Repair runs)
msiexec /i "$(winpath "$dir/old.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i old.msi again: exit code 0"
else fail "msiexec /i old.msi again: exit code $rc"; fi
location_is "$key" "$want_location" "after running the package again"
outdate
msiexec /i "$(winpath "$dir/old.msi")" REINSTALL=ALL REINSTALLMODE=omus; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i old.msi REINSTALL=ALL (a repair): exit code 0"
else fail "msiexec /i old.msi REINSTALL=ALL (a repair): exit code $rc"; fi
location_is "$key" "$want_location" "after the repair"
status_is 0 BLOCKED "after the repair: its refresh renewed the outdated section"

# --- major upgrade, then an attempt to go back
msiexec /i "$(winpath "$dir/new.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i new.msi /qn: exit code 0"
else fail "msiexec /i new.msi /qn: exit code $rc"; fi
old_left=$(reg_value "$key" DisplayName)
new_key=$(uninstall_key "$new_code")
got=$(reg_value "$new_key" DisplayVersion)
if [[ -z $old_left && $got == "$new_version" ]]; then ok "$new_version replaced $old_version in Programs and Features"
else fail "after the upgrade: old entry '$old_left', new entry version '$got'"; fi
location_is "$new_key" "$want_location" "after the upgrade"
if [[ -f $install_dir/nimbrel-cli.exe && $(shortcut_count) -eq 1 ]]; then ok "the programs and the shortcut are still there"
else fail "the upgrade lost the programs or the shortcut"; fi
# Windows removes the old version with UPGRADINGPRODUCTCODE set, so its
# unblock does not run, and the new version's refresh renews the block. Wine 8
# removes it with a plain "msiexec /i {code} REMOVE=ALL", so here the old
# version's removal unblocks and the refresh leaves the file unblocked:
# reported, not checked. Block again, so the removal below has a section to take.
out=$(win "$cli" status)
echo "note: after the upgrade under Wine nimbrel-cli status says $out"
out=$(win "$cli" block); rc=$?
if [[ $rc -eq 0 ]]; then ok "the upgraded nimbrel-cli blocks: exit code 0"
else fail "the upgraded nimbrel-cli block: exit code $rc: $out"; fi
msiexec /i "$(winpath "$dir/old.msi")"; rc=$?
# A process's exit status reaches Linux as its low 8 bits: 1603 arrives as 67.
if [[ $rc -eq $((1603 % 256)) ]]; then ok "msiexec /i old.msi over the newer version: exit code 1603 (seen as $rc)"
else fail "msiexec /i old.msi over the newer version: exit code $rc, expected 1603 (seen as $((1603 % 256)))"; fi
[[ $(reg_value "$new_key" DisplayVersion) == "$new_version" ]] || fail "the refused downgrade changed the installed version"

# The hosts file after an unblock: the section gone, every line from before
# kept, and only the line end the block put before its section remaining.
hosts_back() {  # WHEN
  if grep -qi 'nimbrel' "$hosts"; then
    fail "the hosts file still holds the block section $1"
  elif [[ $(head -c "$(stat -c %s "$original_hosts")" "$hosts" | cmp - "$original_hosts" >/dev/null && echo same) != same ]]; then
    fail "the hosts file lost some of its lines $1"
  elif [[ -n $(tail -c +"$(( $(stat -c %s "$original_hosts") + 1 ))" "$hosts" | tr -d '\r\n') ]]; then
    fail "the hosts file gained more than line ends $1"
  else
    ok "the hosts file is back without the block section $1"
  fi
}

# --- uninstall, with another program in place of the installed nimbrel-cli.exe
# (a copy of Wine's hostname.exe), as the owner of a folder that a standard
# user made before the install could put there on Windows. The removal's
# unblock runs the package's own copy from its Binary table, so it still
# unblocks; had it run the installed file, the section would stay.
if cp "$c/windows/system32/hostname.exe" "$install_dir/nimbrel-cli.exe" && ! cmp -s "$install_dir/nimbrel-cli.exe" "$dir/nimbrel-cli.exe"; then
  ok "the installed nimbrel-cli.exe is replaced by another program"
else
  fail "could not replace the installed nimbrel-cli.exe"
fi
# Right after the refused downgrade, Wine's Windows Installer now and then
# answers this removal with exit code 1 (seen once in a fresh clone, never
# again): then it is logged, said, and tried once more.
msiexec /x "$(winpath "$dir/new.msi")" /l*v "$(winpath "$dir/removal.log")"; rc=$?
if [[ $rc -ne 0 ]]; then
  echo "note: msiexec /x new.msi exited $rc the first time; the end of its log:"
  tail -n 15 "$dir/removal.log" 2>/dev/null | tr -d '\r'
  sleep 2
  msiexec /x "$(winpath "$dir/new.msi")"; rc=$?
fi
if [[ $rc -eq 0 ]]; then ok "msiexec /x new.msi /qn: exit code 0"
else fail "msiexec /x new.msi /qn: exit code $rc"; fi
if [[ ! -e $install_dir ]]; then ok "Program Files\\Nimbrel is gone"
else fail "Program Files\\Nimbrel is still there: $(ls "$install_dir")"; fi
if [[ $(shortcut_count) -eq 0 ]]; then ok "the shortcut is gone"
else fail "the shortcut is still there"; fi
if [[ -z $(reg_value "$new_key" DisplayName) ]]; then ok "the Programs and Features entry is gone"
else fail "the Programs and Features entry is still there"; fi
hosts_back "after uninstalling: the package's own nimbrel-cli unblocked"

# --- install over an outdated section: the install's refresh renews it. The
# built nimbrel-cli blocks and the section is outdated before the install.
out=$(win "$(winpath "$dir/nimbrel-cli.exe")" block); rc=$?
outdate
if [[ $rc -eq 0 ]] && grep -q retired.example "$hosts"; then ok "the hosts file holds an outdated section before the install"
else fail "could not block and outdate the hosts file before the install: exit code $rc: $out"; fi
msiexec /i "$(winpath "$dir/new.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i new.msi /qn over an outdated section: exit code 0"
else fail "msiexec /i new.msi /qn over an outdated section: exit code $rc"; fi
if ! grep -q retired.example "$hosts"; then ok "the install's refresh renewed the outdated section"
else fail "the install left the outdated section as it was"; fi
status_is 0 BLOCKED "after the install's refresh"
msiexec /x "$(winpath "$dir/new.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /x new.msi /qn again: exit code 0"
else fail "msiexec /x new.msi /qn again: exit code $rc"; fi
hosts_back "after the second removal"

# --- the x86 and x64 packages of one version, one after the other: each
# replaces the other, so there is one entry, one folder, one shortcut. The x86
# package's entry is in the 32-bit view of the registry, as on 64-bit Windows.
x86_code=$(product_property "$dir/x86.msi" ProductCode)
x86_key="HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$x86_code"
x86_dir="$c/Program Files (x86)/Nimbrel"
one_package() {  # ARCH WHEN: only ARCH's entry, folder and one shortcut
  local here=$install_dir gone=$x86_dir here_key=$key gone_key=$x86_key
  [[ $1 == x86 ]] && { here=$x86_dir; gone=$install_dir; here_key=$x86_key; gone_key=$key; }
  if [[ -n $(reg_value "$here_key" DisplayName) && -z $(reg_value "$gone_key" DisplayName) ]]; then
    ok "$2: one Programs and Features entry, the $1 package's"
  else
    fail "$2: the entries are x64 '$(reg_value "$key" DisplayName)', x86 '$(reg_value "$x86_key" DisplayName)'"
  fi
  if [[ -f $here/Nimbrel.exe && -f $here/nimbrel-cli.exe && ! -e $gone && $(shortcut_count) -eq 1 ]]; then
    ok "$2: the programs in ${here#"$c/"} only, one shortcut"
  else
    fail "$2: not the programs in ${here#"$c/"} only (or not one shortcut: $(shortcut_count))"
  fi
}
msiexec /i "$(winpath "$dir/old.msi")"; rc=$?
[[ $rc -eq 0 ]] || fail "msiexec /i old.msi before the x86 package: exit code $rc"
out=$(win "$cli" block); rc=$?
[[ $rc -eq 0 ]] || fail "nimbrel-cli block before the x86 package: exit code $rc: $out"
msiexec /i "$(winpath "$dir/x86.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i x86.msi over the x64 package of the same version: exit code 0"
else fail "msiexec /i x86.msi over the x64 package: exit code $rc"; fi
one_package x86 "x86 after x64"
location_is "$x86_key" "C:\\Program Files (x86)\\Nimbrel\\" "of the x86 package"
# On Windows the x64 package's removal keeps the block (UPGRADINGPRODUCTCODE)
# and the x86 package's refresh renews it. Wine unblocks on an upgrade, and the
# x86 package's nimbrel-cli cannot run on this 64-bit-only machine: reported.
echo "note: after the x86 package replaced the x64 one under Wine the hosts file holds $(grep -c '^0\.0\.0\.0 ' "$hosts") block rows"
msiexec /i "$(winpath "$dir/old.msi")"; rc=$?
if [[ $rc -eq 0 ]]; then ok "msiexec /i old.msi (x64) over the x86 package of the same version: exit code 0"
else fail "msiexec /i old.msi (x64) over the x86 package: exit code $rc"; fi
one_package x64 "x64 after x86"
location_is "$key" "$want_location" "after the x64 package replaced the x86 one"
status_is 3 UNBLOCKED "after the x64 package replaced the x86 one (the x86 package's removal could not run its unblock here)"
msiexec /x "$(winpath "$dir/old.msi")"; rc=$?
if [[ $rc -eq 0 && -z $(reg_value "$key" DisplayName) && ! -e $install_dir && ! -e $x86_dir && $(shortcut_count) -eq 0 ]]; then
  ok "msiexec /x old.msi: no entry, folder or shortcut of either package left"
else
  fail "msiexec /x old.msi after the x86 package: exit code $rc, something is left"
fi
# --- a folder of the administrator's choosing, kept by running the package
# again, a repair and an upgrade
msiexec /i "$(winpath "$dir/old.msi")" 'INSTALLDIR=C:\Nimbrel'; rc=$?
own_dir=$c/Nimbrel
if [[ $rc -eq 0 && -f $own_dir/nimbrel-cli.exe ]]; then ok "msiexec /i old.msi INSTALLDIR=C:\\Nimbrel: exit code 0, the programs there"
else fail "msiexec /i old.msi INSTALLDIR=C:\\Nimbrel: exit code $rc, no programs there"; fi
location_is "$key" "C:\\Nimbrel\\" "after an install to C:\\Nimbrel"
for run in "second run:" "repair:REINSTALL=ALL REINSTALLMODE=omus" "upgrade:"; do
  when=${run%%:*} properties=${run#*:} package=$dir/old.msi entry=$key
  [[ $when == upgrade ]] && { package=$dir/new.msi; entry=$new_key; }
  # shellcheck disable=SC2086 # the properties are words of their own
  msiexec /i "$(winpath "$package")" $properties; rc=$?
  [[ $rc -eq 0 ]] || fail "msiexec /i ${package##*/} $properties ($when) after C:\\Nimbrel: exit code $rc"
  location_is "$entry" "C:\\Nimbrel\\" "after the $when"
  if [[ -f $own_dir/nimbrel-cli.exe && ! -e $install_dir ]]; then ok "the $when kept the programs in C:\\Nimbrel only"
  else fail "the $when did not keep the programs in C:\\Nimbrel only"; fi
done
msiexec /x "$(winpath "$dir/new.msi")"; rc=$?
if [[ $rc -eq 0 && ! -e $own_dir/nimbrel-cli.exe && -z $(reg_value "$new_key" DisplayName) ]]; then ok "msiexec /x new.msi: C:\\Nimbrel's programs and the entry gone"
else fail "msiexec /x new.msi after C:\\Nimbrel: exit code $rc, something is left"; fi
rm -f "$original_hosts"

((failures == 0)) || { echo "$failures check(s) failed; the prefix stays in $WINEPREFIX"; exit 1; }
wineserver -k >/dev/null 2>&1
rm -rf "$WINEPREFIX" "$HOME"
echo "PASS: install, reinstall, repair, upgrade, refused downgrade, uninstall, a second install and removal, and the x86 and x64 packages replacing each other under Wine"
