#!/usr/bin/env bash
# packaging_test.sh: runs scripts/package.sh as a release would and checks what
# it makes: the portable zip (contents, reproducibility), both MSIs (tables and
# programs), signing with a throw-away certificate, the administrator's path
# through the x64 MSI under Wine (msi_round_trip.sh, as the test user).
# Reuses the mingw32 and mingw64 builds of the test command.
set -uo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$tests/../../scripts/common.sh"
work=$work_root/packaging-test
rm -rf "$work"
mkdir -p "$work"
x86_build=$(build_dir mingw32) x64_build=$(build_dir mingw64)

# shellcheck source=tests/support/checks.sh
source "$tests/../support/checks.sh"
ok() { echo "ok: $*"; }
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }

version=$(sed -n 's/^project(Nimbrel VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
names=("Nimbrel-$version-x86.msi" "Nimbrel-$version-x64.msi" "Nimbrel-$version-portable.zip"
  "Nimbrel-$version-policy-templates.zip")

package() {  # OUT-DIR [VAR=VALUE...] [OPTION...]: runs package.sh, keeps its output in OUT-DIR.log
  local out=$1; shift
  local vars=()
  while (($#)) && [[ $1 == *=* ]]; do vars+=("$1"); shift; done
  env "${vars[@]}" "$repo/scripts/package.sh" --out "$out" "$@" >"$out.log" 2>&1
}

# --- unsigned, twice
if ! package "$work/unsigned"; then
  cat "$work/unsigned.log"; echo "FAIL: package.sh failed"; exit 1
fi
check "package.sh says plainly that it built unsigned" grep -q "UNSIGNED build" "$work/unsigned.log"
for name in "${names[@]}"; do check "package.sh made $name" test -s "$work/unsigned/$name"; done
sleep 2  # the files package.sh copies get newer times; the zip must not show them
package "$work/again" || fail "package.sh failed the second time"
check "the zip is the same bytes when made again" cmp -s "$work/unsigned/${names[2]}" "$work/again/${names[2]}"
check "the templates' zip is the same bytes when made again" \
  cmp -s "$work/unsigned/${names[3]}" "$work/again/${names[3]}"

# --- the templates' zip: PolicyDefinitions as Windows lays it out, the templates as committed
/usr/bin/python3 - "$work/unsigned/${names[3]}" "$repo/packaging/policy" <<'PY' || failures=$((failures + 1))
import sys, zipfile
path, templates = sys.argv[1:]
with zipfile.ZipFile(path) as z:
    names = z.namelist()
    want = ["PolicyDefinitions/Nimbrel.admx", "PolicyDefinitions/en-US/Nimbrel.adml"]
    problems = [f"entries {names}, expected {want}"] if names != want else []
    for name in set(names) & set(want):
        if z.read(name) != open(f"{templates}/{name.split('/', 1)[1]}", "rb").read():
            problems.append(f"{name} is not packaging/policy's")
for p in problems:
    print("FAIL: templates' zip: " + p)
if not problems:
    print("ok: the templates' zip holds PolicyDefinitions/Nimbrel.admx and en-US/Nimbrel.adml as committed")
sys.exit(1 if problems else 0)
PY

# --- the zip's contents
mapfile -t deployment_scripts < <(cd "$repo/packaging/deployment" && ls)
/usr/bin/python3 - "$work/unsigned/${names[2]}" "Nimbrel-$version" "$x86_build" "$version" "$work/unsigned" \
  "${deployment_scripts[@]}" <<'PY' || failures=$((failures + 1))
import os, re, struct, sys, zipfile
path, folder, build, version, out, *scripts = sys.argv[1:]
problems = []
with zipfile.ZipFile(path) as z:
    infos = z.infolist()
    names = [i.filename for i in infos]
    want = sorted(f"{folder}/{n}" for n in ("Nimbrel.exe", "nimbrel-cli.exe", "README.txt", "LICENSE.txt",
                                            "policy/Nimbrel.admx", "policy/en-US/Nimbrel.adml",
                                            *(f"deployment/{s}" for s in scripts)))
    if names != want:
        problems.append(f"entries {names}, expected {want} in this order")
    if len({i.date_time for i in infos}) != 1 or any(i.extra for i in infos):
        problems.append("entries differ in time stamp or carry extra fields")
    for program, built in (("Nimbrel.exe", "app/Nimbrel.exe"), ("nimbrel-cli.exe", "tools/cli/nimbrel-cli.exe")):
        data = z.read(f"{folder}/{program}")
        if data != open(f"{build}/{built}", "rb").read():
            problems.append(f"{program} is not the i686 build's")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if struct.unpack_from("<H", data, pe + 4)[0] != 0x14C:
            problems.append(f"{program} is not an i386 program")
    for text in ("README.txt", "LICENSE.txt"):
        data = z.read(f"{folder}/{text}")
        if data.count(b"\r\n") != data.count(b"\n") or f"Nimbrel {version}".encode() not in data:
            problems.append(f"{text} lacks Windows line ends or the version")
    for script in scripts:
        data = z.read(f"{folder}/deployment/{script}")
        if data.count(b"\r\n") != data.count(b"\n") or f"Nimbrel {version}".encode() not in data:
            problems.append(f"deployment/{script} lacks Windows line ends or the version")
        beside = os.path.join(out, script)
        if not os.path.isfile(beside) or open(beside, "rb").read() != data:
            problems.append(f"{script} is not beside the MSIs as in the zip")
    readme = z.read(f"{folder}/README.txt").decode()
    # Every heading underlined to its own length, the versioned title too.
    lines = readme.split("\r\n")
    for above, line in zip(lines, lines[1:]):
        if re.fullmatch(r"=+|-+", line) and len(line) != len(above):
            problems.append(f"README.txt underlines {above!r} with {len(line)} characters")
    for needed in ("nimbrel-cli [--hosts PATH] status|block|unblock|refresh|verify",
                   "list [--built-in] [--format hosts|domains|dnsmasq|unbound]", "without --format it prints the hosts rows",
                   "Exit codes", "  4  status only: blocked, but", "Upgrading", '"nimbrel-cli refresh"'):
        if needed not in readme:
            problems.append(f"README.txt lacks {needed!r}")
for p in problems:
    print("FAIL: zip: " + p)
if not problems:
    print("ok: the zip holds the two i686 programs, README.txt, LICENSE.txt and the deployment scripts, sorted, "
          "one time stamp; the scripts are beside the MSIs too; README.txt's headings are underlined to their length")
sys.exit(1 if problems else 0)
PY

# --- the MSIs' tables and programs
sddl='D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;OW)'
# msiextract puts the files under a folder named after the MSI's own folder
# table ("Program Files/Nimbrel" for x86, "Nimbrel" for x64): find them by name.
extracted() { find "$1" -type f -name "$2" | head -n 1; }
for arch in x86 x64; do
  msi=$work/unsigned/Nimbrel-$version-$arch.msi
  build=$([[ $arch == x86 ]] && echo "$x86_build" || echo "$x64_build")
  template=$([[ $arch == x86 ]] && echo "Intel;1033" || echo "x64;1033")
  attributes=$([[ $arch == x86 ]] && echo 0 || echo 256)
  table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
  check "$arch MSI: platform $template" grep -qx "Template: $template" <(msiinfo suminfo "$msi")
  check "$arch MSI: per-machine (ALLUSERS=1)" grep -qxP 'ALLUSERS\t1' <(table Property)
  check "$arch MSI: $([[ $arch == x86 ]] && echo 32 || echo 64)-bit components" \
    test "$(table Component | awk -F'\t' 'NR > 3 { print $4 }' | sort -u)" = "$attributes"
  # One UpgradeCode for both architectures. Its rows: this version and older
  # ones replaced (513: migrate features, maximum included, so the other
  # architecture's package of the same version too), newer ones detected to
  # refuse (2: detect only, minimum excluded), and any version of the x64
  # package of old, which had an UpgradeCode of its own (257).
  upgrade_code='{B6C9AF0D-7AB1-40D3-98A6-22789D2FF3A5}'
  check "$arch MSI: UpgradeCode $upgrade_code, shared by both architectures" grep -qxP "UpgradeCode\t\Q$upgrade_code\E" <(table Property)
  check "$arch MSI: the major upgrade replaces either architecture's package of this version or older, refuses newer" \
    test "$(table Upgrade | awk -F'\t' 'NR > 3 { print $1, $2, $3, $5, $7 }' | sort)" = "$(printf '%s\n' \
      "{5A914FCA-5FFB-4E97-B8E5-8CB22BB6F546} 0.0.0  257 WIX_UPGRADE_DETECTED" \
      "$upgrade_code  $version 513 WIX_UPGRADE_DETECTED" \
      "$upgrade_code $version  2 WIX_DOWNGRADE_DETECTED" | sort)"
  check "$arch MSI: the refused downgrade names the newer version installed" \
    grep -qxP 'NOT WIX_DOWNGRADE_DETECTED\tA newer version of Nimbrel is already installed\.' <(table LaunchCondition)
  # Programs and Features: a repair is offered (it renews the list); help and
  # update links name their own pages.
  check "$arch MSI: repair offered (no ARPNOREPAIR), modify not (ARPNOMODIFY)" \
    test -z "$(table Property | grep -P '^ARPNOREPAIR\t')" -a -n "$(table Property | grep -xP 'ARPNOMODIFY\t1')"
  check "$arch MSI: help link https://www.nimbrel.org/help/, update link https://www.nimbrel.org/download/" \
    test -n "$(table Property | grep -xP 'ARPHELPLINK\thttps://www\.nimbrel\.org/help/')" -a \
    -n "$(table Property | grep -xP 'ARPURLUPDATEINFO\thttps://www\.nimbrel\.org/download/')"
  # 3138: an EXE from the Binary table (2), its exit code ignored (0x40),
  # deferred (0x400) and not impersonated (0x800): run as SYSTEM.
  check "$arch MSI: unblock on removal as SYSTEM (type 3138) from the Binary table's nimbrel-cli" \
    grep -qxP 'UnblockOnRemove\t3138\tNimbrelCliBinary\tunblock --removing\t' <(table CustomAction)
  check "$arch MSI: refresh on install as SYSTEM (type 3138) from the Binary table's nimbrel-cli" \
    grep -qxP 'RefreshOnInstall\t3138\tNimbrelCliBinary\trefresh\t' <(table CustomAction)
  # Every action that runs as SYSTEM (bits 0x400 and 0x800), whatever its name:
  # its source must be a Binary row (source bits 0x30 clear), never an
  # installed file (0x10) nor a path in a folder or property (0x20, 0x30).
  as_system=$(table CustomAction | awk -F'\t' 'NR > 3 && int($2 / 1024) % 4 == 3 { print $1, int($2 / 16) % 4, $3 }')
  check "$arch MSI: exactly RefreshOnInstall and UnblockOnRemove run as SYSTEM: $(paste -sd, <<<"$as_system")" \
    test "$(cut -d' ' -f1 <<<"$as_system" | sort | paste -sd ' ')" = "RefreshOnInstall UnblockOnRemove"
  # From the work folder: exporting the Binary table writes its streams to Binary/ where it runs.
  binary_rows=$(cd "$work" && table Binary | awk -F'\t' 'NR > 3 { print $1 }')
  while read -r action source_bits source; do
    check "$arch MSI: $action runs $source from the Binary table, not an installed file" \
      test "$source_bits" = 0 -a -n "$(grep -x -- "$source" <<<"$binary_rows")" -a \
      -z "$(table File | awk -F'\t' -v s="$source" 'NR > 3 && $1 == s')"
  done <<<"$as_system"
  check "$arch MSI: the Binary table's NimbrelCliBinary is the $arch build's nimbrel-cli.exe" \
    cmp -s <(msiinfo extract "$msi" Binary.NimbrelCliBinary) "$build/tools/cli/nimbrel-cli.exe"
  # The programs' own version (not the package's) and US English, from their version blocks.
  for key in NimbrelExe NimbrelCli; do
    check "$arch MSI: the File table gives $key version $version.0, language 1033" \
      grep -qxP "$key\t$key\t[^\t]+\t\d+\t\Q$version.0\E\t1033\t.*" <(table File)
  done
  check "$arch MSI: InstallLocation set from INSTALLDIR (type 51)" \
    grep -qxP 'SetInstallLocation\t51\tARPINSTALLLOCATION\t\[INSTALLDIR\]\t' <(table CustomAction)
  sequence=$(table InstallExecuteSequence)
  at() { awk -F'\t' -v a="$1" '$1 == a { print $3 }' <<<"$sequence"; }
  condition() { awk -F'\t' -v a="$1" '$1 == a { print $2 }' <<<"$sequence"; }
  check "$arch MSI: the unblock runs between InstallInitialize and RemoveFiles, on removal only" \
    test "$(at InstallInitialize)" -lt "$(at UnblockOnRemove)" -a "$(at UnblockOnRemove)" -lt "$(at RemoveFiles)" -a \
    "$(condition UnblockOnRemove)" = 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE'
  check "$arch MSI: the refresh runs between InstallFiles and InstallFinalize, unless removing" \
    test "$(at InstallFiles)" -lt "$(at RefreshOnInstall)" -a "$(at RefreshOnInstall)" -lt "$(at InstallFinalize)" -a \
    "$(condition RefreshOnInstall)" = 'NOT REMOVE="ALL"'
  check "$arch MSI: InstallLocation is set after CostFinalize, before RegisterProduct, on every run" \
    test "$(at CostFinalize)" -lt "$(at SetInstallLocation)" -a "$(at SetInstallLocation)" -lt "$(at RegisterProduct)" -a \
    -z "$(condition SetInstallLocation)"
  # INSTALLDIR locked: Administrators (BA) and SYSTEM (SY) full control, Users
  # (BU) read and execute (0x1200a9), protected (P) so nothing is inherited,
  # and OWNER RIGHTS (OW, S-1-3-4) read and execute: the folder's owner, who may
  # be the standard user who made it, keeps no implicit right to change its
  # permissions.
  check "$arch MSI: INSTALLDIR is created and its permissions locked with SDDL" \
    grep -qxP "InstallDirAdministratorsOnly\tINSTALLDIR\tCreateFolder\t\Q$sddl\E\t" <(table MsiLockPermissionsEx)
  check "$arch MSI: the lock's CreateFolder row" grep -qxP 'INSTALLDIR\tNimbrelCli' <(table CreateFolder)
  check "$arch MSI: no LockPermissions table beside MsiLockPermissionsEx" \
    test -z "$(msiinfo tables "$msi" | tr -d '\r' | grep -x LockPermissions)"
  msiextract -C "$work/extract-$arch" "$msi" >/dev/null
  for program in app/Nimbrel.exe tools/cli/nimbrel-cli.exe; do
    check "$arch MSI: carries the $arch build's $(basename "$program")" \
      cmp -s "$(extracted "$work/extract-$arch" "$(basename "$program")")" "$build/$program"
  done
done

# --- the Debian package: lintian-clean, installed, run as the README's DNS
# server recipes run it, and removed
deb=$work/unsigned/nimbrel-cli_${version}_amd64.deb
check "package.sh made nimbrel-cli_${version}_amd64.deb" test -s "$deb"
# quietly LOG COMMAND...: COMMAND's output kept in LOG, shown when it fails.
quietly() { local log=$1; shift; "$@" >"$log" 2>&1 || { cat "$log"; return 1; }; }
check "lintian finds no error or warning in the .deb" quietly "$work/lintian.log" lintian --fail-on error,warning "$deb"
check "the .deb installs the native build's program as /usr/bin/nimbrel-cli, with its manual page" \
  test "$(dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/(bin|share\/man)\// && $1 ~ /^-/ { print $6 }' | sort | paste -sd ' ')" = \
  "./usr/bin/nimbrel-cli ./usr/share/man/man1/nimbrel-cli.1.gz"
# dpkg -i waits for no lock of its own: try again while another run holds it.
dpkg_run() {
  for _ in $(seq 30); do
    dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
    grep -q 'lock' "$work/dpkg.log" || break
    sleep 2
  done
  cat "$work/dpkg.log"
  return 1
}
if [[ $(id -u) -ne 0 ]]; then
  fail "installing the .deb needs root: run the package pass as root"
elif dpkg_run -i "$deb"; then
  ok "dpkg -i $(basename "$deb")"
  check "/usr/bin/nimbrel-cli --version says $version" test "$(/usr/bin/nimbrel-cli --version)" = "nimbrel-cli $version"
  # The README's unbound recipe, into a scratch folder instead of /etc/unbound.
  scratch=$(mktemp -d)
  /usr/bin/nimbrel-cli list --format unbound >"$scratch/nimbrel.conf"; rc=$?
  check "nimbrel-cli list --format unbound: exit code $rc, 'server:' and 207 always_null zones" \
    test "$rc" -eq 0 -a "$(head -n 1 "$scratch/nimbrel.conf")" = "server:" -a \
    "$(grep -cP '^\s*local-zone: "[a-z0-9.-]+\." always_null$|^\s*local-zone: "[a-z0-9.-]+" always_null$' "$scratch/nimbrel.conf")" -eq 207
  printf 'server:\n  chroot: ""\n  username: ""\n  directory: "%s"\ninclude: "%s/nimbrel.conf"\n' "$scratch" "$scratch" >"$scratch/unbound.conf"
  check "unbound-checkconf accepts the list" quietly "$work/unbound-checkconf.log" unbound-checkconf "$scratch/unbound.conf"
  printf '127.0.0.1 localhost\n' >"$scratch/hosts"
  cp "$scratch/hosts" "$scratch/hosts.before"
  cli_says() {  # WANT-CODE WANT-FIRST-LINE ARGS...: the installed nimbrel-cli on the scratch hosts file
    local code=$1 line=$2 out rc
    shift 2
    out=$(/usr/bin/nimbrel-cli --hosts "$scratch/hosts" "$@" 2>&1); rc=$?
    if [[ $rc -eq $code && ${out%%$'\n'*} == "$line" ]]; then ok "nimbrel-cli --hosts SCRATCH $*: exit code $rc, '$line'"
    else fail "nimbrel-cli --hosts SCRATCH $*: exit code $rc, '$out'; expected $code, '$line'"; fi
  }
  cli_says 3 UNBLOCKED status
  cli_says 0 "Successfully Blocked All Ads on your system." block
  cli_says 0 BLOCKED status
  check "the scratch hosts file holds the block section's 207 rows" test "$(grep -c '^0\.0\.0\.0 ' "$scratch/hosts")" -eq 207
  cli_says 0 "Successfully Unblocked All Ads on your system." unblock
  check "the unblock gave the scratch hosts file back byte for byte" cmp -s "$scratch/hosts" "$scratch/hosts.before"
  rm -rf "$scratch"
  if dpkg_run -r nimbrel-cli; then ok "dpkg -r nimbrel-cli"; else fail "dpkg -r nimbrel-cli failed"; fi
  check "dpkg -r took /usr/bin/nimbrel-cli away" test ! -e /usr/bin/nimbrel-cli
else
  fail "dpkg -i $(basename "$deb") failed"
fi

# --- signing with a throw-away self-signed certificate, time-stamped by a
# throw-away RFC 3161 server on a loopback port
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Nimbrel throw-away test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 ||
  fail "openssl could not make a test certificate"
tsa=$work/tsa
mkdir -p "$tsa"
{ openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Nimbrel throw-away time-stamp root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$tsa/ca.key" -out "$tsa/ca.pem" &&
  openssl req -newkey rsa:2048 -nodes -subj "/CN=Nimbrel throw-away time stamps" -keyout "$tsa/tsa.key" \
    -out "$tsa/tsa.csr" &&
  openssl x509 -req -in "$tsa/tsa.csr" -CA "$tsa/ca.pem" -CAkey "$tsa/ca.key" -CAcreateserial -days 2 \
    -extfile <(printf 'extendedKeyUsage=critical,timeStamping\nbasicConstraints=CA:FALSE\n') -out "$tsa/tsa.pem"
} >/dev/null 2>&1 || fail "openssl could not make a time-stamping certificate"
/usr/bin/python3 "$tests/tsa_server.py" "$tsa" >"$tsa/port" 2>"$tsa/server.log" &
tsa_pid=$!
for _ in $(seq 100); do [[ -s $tsa/port ]] && break; sleep 0.1; done
if package "$work/signed" NIMBREL_SIGN_CERT="$work/cert.pem" NIMBREL_SIGN_KEY="$work/key.pem" \
     NIMBREL_SIGN_CAFILE="$work/cert.pem" NIMBREL_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$tsa/port")/" \
     NIMBREL_SIGN_TSA_CAFILE="$tsa/ca.pem"; then
  check "package.sh says it signed" grep -q "Nimbrel $version, signed" "$work/signed.log"
  signed=("$work/signed/${names[0]}" "$work/signed/${names[1]}")
  for arch in x86 x64; do
    msiextract -C "$work/signed-$arch" "$work/signed/Nimbrel-$version-$arch.msi" >/dev/null
    signed+=("$(extracted "$work/signed-$arch" Nimbrel.exe)" "$(extracted "$work/signed-$arch" nimbrel-cli.exe)")
    # The copy the SYSTEM actions run, from the Binary table.
    msiinfo extract "$work/signed/Nimbrel-$version-$arch.msi" Binary.NimbrelCliBinary >"$work/signed-$arch/binary-nimbrel-cli.exe"
    signed+=("$work/signed-$arch/binary-nimbrel-cli.exe")
  done
  /usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$work/signed/${names[2]}" "$work/signed-zip"
  signed+=("$work/signed-zip/Nimbrel-$version/Nimbrel.exe" "$work/signed-zip/Nimbrel-$version/nimbrel-cli.exe")
  verifies() { [[ -f $1 ]] && osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >/dev/null 2>&1; }
  # osslsigncode verify passes a time stamp that does not verify: read what it says of it.
  time_stamped() {
    osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$tsa/ca.pem" -in "$1" 2>/dev/null |
      grep -q '^Timestamp Server Signature verification: ok'
  }
  # An existing file whose signature does not verify: a missing one proves nothing.
  fails_to_verify() { [[ -f $1 ]] && ! verifies "$1"; }
  for file in "${signed[@]}"; do
    check "signature verifies: ${file#"$work"/}" verifies "$file"
    check "time stamp verifies: ${file#"$work"/}" time_stamped "$file"
  done
  # The check must be able to fail: an unsigned program, and a signed one changed by one byte.
  cp "$work/signed-zip/Nimbrel-$version/nimbrel-cli.exe" "$work/tampered.exe"
  /usr/bin/python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(4096); b = f.read(1); f.seek(4096); f.write(bytes([b[0] ^ 1]))' \
    "$work/tampered.exe"
  check "an unsigned program does not verify" fails_to_verify "$x86_build/app/Nimbrel.exe"
  check "a signed program changed by one byte does not verify" fails_to_verify "$work/tampered.exe"
else
  cat "$work/signed.log"; fail "package.sh failed with a certificate"
fi
kill "$tsa_pid" 2>/dev/null
rm -f "$work/key.pem" "$tsa/ca.key" "$tsa/tsa.key"

# --- the administrator's path under Wine, as the test user
msi_dir=$work/msi
mkdir -p "$msi_dir"
cp "$work/unsigned/${names[1]}" "$msi_dir/old.msi"
cp "$work/unsigned/${names[0]}" "$msi_dir/x86.msi"
cp "$x64_build/app/Nimbrel.exe" "$x64_build/tools/cli/nimbrel-cli.exe" "$msi_dir/"
cp "$repo/res/art/app.ico" "$msi_dir/app.ico"
# With the checks it sources, in the folders they keep in the tree.
mkdir -p "$msi_dir/tests/packaging" "$msi_dir/tests/support"
cp "$tests/msi_round_trip.sh" "$msi_dir/tests/packaging/"
cp "$tests/../support/checks.sh" "$msi_dir/tests/support/"
# The same package one patch version later, for the upgrade.
next_version=${version%.*}.$(( ${version##*.} + 1 ))
if package "$msi_dir/next" --version "$next_version"; then
  cp "$msi_dir/next/Nimbrel-$next_version-x64.msi" "$msi_dir/new.msi"
  check "package.sh --version names the packages and stamps the MSI with $next_version" \
    grep -qxP "ProductVersion\t$next_version" <(msiinfo export "$msi_dir/new.msi" Property | tr -d '\r')
  check "package.sh --version leaves the File table with the programs' own version, $version.0" \
    test "$(msiinfo export "$msi_dir/new.msi" File | tr -d '\r' | awk -F'\t' 'NR > 3 { print $5 }' | sort -u)" = "$version.0"
else
  cat "$msi_dir/next.log"; fail "package.sh --version $next_version failed"
fi
check "package.sh --version refuses what is not X.Y.Z" \
  test "$("$repo/scripts/package.sh" --version 5.0 2>&1 >/dev/null; echo "rc=$?")" = \
  "package: --version needs X.Y.Z (at most 255.255.65535), not '5.0'
rc=2"
if [[ -f $msi_dir/new.msi ]]; then
  as_test_user timeout 600 bash "$msi_dir/tests/packaging/msi_round_trip.sh" "$msi_dir" || failures=$((failures + 1))
fi

# --- the deployment scripts as shipped beside the MSIs, in each state, under Wine
scripts_dir=$work/deployment-scripts
mkdir -p "$scripts_dir/tests/packaging" "$scripts_dir/tests/support"
for script in "${deployment_scripts[@]}"; do cp "$work/unsigned/$script" "$scripts_dir/"; done
cp "$x64_build/tools/cli/nimbrel-cli.exe" "$scripts_dir/"
cp "$tests/detection_scripts.sh" "$scripts_dir/tests/packaging/"
cp "$tests/../support/checks.sh" "$scripts_dir/tests/support/"
as_test_user timeout 300 bash "$scripts_dir/tests/packaging/detection_scripts.sh" "$scripts_dir" || failures=$((failures + 1))

((failures == 0)) || { echo "packaging: $failures check(s) failed"; exit 1; }
rm -rf "$work"
echo "packaging: all checks passed"
