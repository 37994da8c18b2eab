#!/usr/bin/env bash
# package.sh [--out DIR] [--version X.Y.Z]  makes the release artefacts from the
# i686 and x86_64 builds, in DIR (default: dist/ in the checkout):
#
#   Nimbrel-VERSION-x86.msi        per-machine installer with the 32-bit programs: the one that ships
#   Nimbrel-VERSION-x64.msi        the same with the 64-bit programs (the one Wine installs here)
#   Nimbrel-VERSION-portable.zip   the two 32-bit programs, README.txt, LICENSE.txt, the
#                                  deployment scripts and the Group Policy templates
#                                  (reproducible)
#   Nimbrel-VERSION-policy-templates.zip
#                                  the Group Policy templates in PolicyDefinitions/ as Windows
#                                  lays that folder out (reproducible)
#   *.ps1, *.cmd                   the deployment scripts, for Configuration Manager, Intune and
#                                  Group Policy (packaging/deployment/)
#   nimbrel-cli_VERSION_amd64.deb  nimbrel-cli for Debian and its derivatives, from the native
#                                  release build, checked with lintian
#
# VERSION is the project's, from CMakeLists.txt; --version stamps the packages
# with another one (for upgrade tests), the programs inside keeping theirs.
#
# Signing: with a certificate it signs the four programs (before they go into
# the packages) and both MSIs with osslsigncode, then verifies each signature.
#   NIMBREL_SIGN_CERT + NIMBREL_SIGN_KEY   certificate chain and private key (PEM or DER), or
#   NIMBREL_SIGN_PKCS12                    a .pfx/.p12 holding both
#   NIMBREL_SIGN_PASS_FILE                 optional: file holding the key's password
#   NIMBREL_SIGN_TIMESTAMP_URL             optional: RFC 3161 time-stamping server, so that the
#                                          signatures stay valid after the certificate expires
#   NIMBREL_SIGN_CAFILE                    optional: roots to verify against (default: the system's)
#   NIMBREL_SIGN_TSA_CAFILE                optional: roots to verify the time stamps against (default: the system's)
# Without them it builds unsigned and says so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"

usage="usage: scripts/package.sh [--out DIR] [--version X.Y.Z]"
out=$repo/dist
version=$(sed -n 's/^project(Nimbrel VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
while (($#)); do
  case $1 in
    --out) (($# >= 2)) || { echo "package: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    --version)
      # Windows Installer compares major.minor.build; each at most 255.255.65535.
      if ! [[ ${2:-} =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,5})$ ]] ||
         ((10#${BASH_REMATCH[1]} > 255 || 10#${BASH_REMATCH[2]} > 255 || 10#${BASH_REMATCH[3]} > 65535)); then
        echo "package: --version needs X.Y.Z (at most 255.255.65535), not '${2:-}'" >&2; exit 2
      fi
      version=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

"$here/deps.sh"
"$here/build.sh" mingw32 mingw64 >/dev/null
"$here/build.sh" --target nimbrel-cli release >/dev/null
# The zip's time stamp: SOURCE_DATE_EPOCH when set, else the last commit's time.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || echo 315532800)}

sign_args=()
if [[ -n ${NIMBREL_SIGN_PKCS12:-} ]]; then
  sign_args=(-pkcs12 "$NIMBREL_SIGN_PKCS12")
elif [[ -n ${NIMBREL_SIGN_CERT:-} || -n ${NIMBREL_SIGN_KEY:-} ]]; then
  [[ -n ${NIMBREL_SIGN_CERT:-} && -n ${NIMBREL_SIGN_KEY:-} ]] ||
    { echo "package: NIMBREL_SIGN_CERT and NIMBREL_SIGN_KEY go together" >&2; exit 1; }
  sign_args=(-certs "$NIMBREL_SIGN_CERT" -key "$NIMBREL_SIGN_KEY")
fi
if ((${#sign_args[@]})); then
  [[ -z ${NIMBREL_SIGN_PASS_FILE:-} ]] || sign_args+=(-readpass "$NIMBREL_SIGN_PASS_FILE")
  [[ -z ${NIMBREL_SIGN_TIMESTAMP_URL:-} ]] || sign_args+=(-ts "$NIMBREL_SIGN_TIMESTAMP_URL")
  sign_args+=(-h sha256 -n Nimbrel -i https://www.nimbrel.org/)
  signing=signed
else
  signing=UNSIGNED
  echo "package: UNSIGNED build: no certificate given (set NIMBREL_SIGN_CERT and NIMBREL_SIGN_KEY, or NIMBREL_SIGN_PKCS12)"
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# sign FILE: signs FILE in place and verifies the signature, or does nothing unsigned.
sign() {
  [[ $signing == signed ]] || return 0
  osslsigncode sign "${sign_args[@]}" -in "$1" -out "$1.signed" >"$stage/sign.log" 2>&1 ||
    { cat "$stage/sign.log" >&2; echo "package: signing $(basename "$1") failed" >&2; exit 1; }
  mv "$1.signed" "$1"
  osslsigncode verify -CAfile "${NIMBREL_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}" \
    -TSA-CAfile "${NIMBREL_SIGN_TSA_CAFILE:-/etc/ssl/certs/ca-certificates.crt}" -in "$1" >"$stage/verify.log" 2>&1 ||
    { cat "$stage/verify.log" >&2; echo "package: the signature of $(basename "$1") does not verify" >&2; exit 1; }
  # verify succeeds even when the time stamp does not verify: look at it.
  [[ -z ${NIMBREL_SIGN_TIMESTAMP_URL:-} ]] || grep -q '^Timestamp Server Signature verification: ok' "$stage/verify.log" ||
    { cat "$stage/verify.log" >&2; echo "package: the time stamp of $(basename "$1") does not verify" >&2; exit 1; }
}

# A product code per version and architecture, so a rebuild of one version is
# the same product; a new version is a new product that replaces the old one.
product_code() {
  /usr/bin/python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, sys.argv[1])).upper())' \
    "https://www.nimbrel.org/msi/$1/$version"
}

# rows MSI TABLE: the table's rows, sorted, without msiinfo's three header lines.
rows() { msiinfo export "$1" "$2" 2>/dev/null | tr -d '\r' | tail -n +4 | sort; }

# version_and_language PROGRAM: "A.B.C.D LANGID" from the program's version
# block (its file version and first translation), in the File table's form.
version_and_language() {
  local dump version language
  dump=$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null) || return 1
  version=$(sed -n 's/^ *FILEVERSION \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1.\2.\3.\4/p' <<<"$dump")
  language=$(sed -n 's/^ *VALUE "Translation", \(0x[0-9a-fA-F]*\),.*/\1/p' <<<"$dump")
  [[ -n $version && -n $language ]] || return 1
  echo "$version $((language))"
}

mkdir -p "$out"
msi=()
for arch in x86 x64; do
  preset=$([[ $arch == x86 ]] && echo mingw32 || echo mingw64)
  dir=$stage/$arch
  mkdir -p "$dir"
  for program in app/Nimbrel.exe tools/cli/nimbrel-cli.exe; do
    cp "$(build_dir "$preset")/$program" "$dir/"
    sign "$dir/$(basename "$program")"
  done
  cp "$repo/res/art/app.ico" "$dir/Nimbrel.ico"
  cp "$repo/packaging/Nimbrel.wxs" "$dir/"
  size_kb=$(( ($(stat -c %s "$dir/Nimbrel.exe") + $(stat -c %s "$dir/nimbrel-cli.exe") + 1023) / 1024 ))
  file=$out/Nimbrel-$version-$arch.msi
  code=$(product_code "$arch")
  # wixl takes source files by names relative to where it runs.
  (cd "$dir" && wixl -a "$arch" -D Arch="$arch" -D Version="$version" -D ProductCode="$code" \
     -D SizeKb="$size_kb" -o "$dir/Nimbrel.msi" Nimbrel.wxs) >"$stage/wixl.log" 2>&1 ||
    { cat "$stage/wixl.log" >&2; echo "package: wixl failed for $arch" >&2; exit 1; }
  # What wixl cannot write (see Nimbrel.wxs): the custom actions, which run
  # nimbrel-cli.exe as SYSTEM from the package's Binary table, INSTALLDIR's
  # permissions, and the major upgrade's rows: either architecture's package
  # of this version or an older one is replaced, so the x86 and x64 packages
  # replace each other, and so is any version of the x64 package of old, which
  # had an UpgradeCode of its own. An import replaces the table: it must then
  # hold the file's rows.
  for table in CustomAction MsiLockPermissionsEx Upgrade; do
    idt=$stage/$table.idt
    sed "s/@VERSION@/$version/g" "$repo/packaging/$table.idt" >"$idt"
    if ! msibuild "$dir/Nimbrel.msi" -i "$idt" >"$stage/msibuild.log" 2>&1 ||
       [[ $(rows "$dir/Nimbrel.msi" "$table") != "$(tail -n +4 "$idt" | tr -d '\r' | sort)" ]]; then
      cat "$stage/msibuild.log" >&2; echo "package: msibuild could not add $table for $arch" >&2; exit 1
    fi
  done
  # Each file's version and language, from its version block: wixl leaves them
  # out, and the Installer would take the files for unversioned ones.
  for entry in NimbrelExe:Nimbrel.exe NimbrelCli:nimbrel-cli.exe; do
    key=${entry%%:*} program=${entry#*:}
    stamp=$(version_and_language "$dir/$program") ||
      { echo "package: no version block in $arch $program" >&2; exit 1; }
    read -r file_version language <<<"$stamp"
    if ! msibuild "$dir/Nimbrel.msi" -q "UPDATE \`File\` SET \`Version\` = '$file_version', \`Language\` = '$language'
                                         WHERE \`File\` = '$key'" >"$stage/msibuild.log" 2>&1 ||
       [[ $(rows "$dir/Nimbrel.msi" File | awk -F'\t' -v key="$key" '$1 == key { print $5, $6 }') != "$stamp" ]]; then
      cat "$stage/msibuild.log" >&2; echo "package: msibuild could not set the version of $arch $program" >&2; exit 1
    fi
  done
  sign "$dir/Nimbrel.msi"
  mv "$dir/Nimbrel.msi" "$file"
  msi+=("$file $code")
done

# The portable zip: the 32-bit programs, the two texts and the deployment
# scripts, with Windows line ends; the scripts also go beside the MSIs. The
# README's title is underlined to its length, which the version changes.
for text in README.txt LICENSE.txt; do
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$repo/packaging/$text" >"$stage/$text"
done
title=$(head -n 1 "$stage/README.txt" | tr -d '\r')
sed -i "2s/^=*\r\$/$(printf '%*s' "${#title}" '' | tr ' ' =)\r/" "$stage/README.txt"
mkdir -p "$stage/deployment"
scripts=()
for script in "$repo"/packaging/deployment/*; do
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$script" >"$stage/deployment/${script##*/}"
  cp "$stage/deployment/${script##*/}" "$out/"
  scripts+=("deployment/${script##*/}=$stage/deployment/${script##*/}")
done
# The Group Policy templates, as an administrator copies them into PolicyDefinitions.
templates=("policy/Nimbrel.admx=$repo/packaging/policy/Nimbrel.admx"
  "policy/en-US/Nimbrel.adml=$repo/packaging/policy/en-US/Nimbrel.adml")
zip=$out/Nimbrel-$version-portable.zip
/usr/bin/python3 "$repo/packaging/make_zip.py" "$zip" "$epoch" "Nimbrel-$version" \
  "$stage/x86/Nimbrel.exe" "$stage/x86/nimbrel-cli.exe" "$stage/README.txt" "$stage/LICENSE.txt" "${scripts[@]}" \
  "${templates[@]}"
# The templates alone, for administrators who copy them into a Central Store
# or import them into Intune.
policy_zip=$out/Nimbrel-$version-policy-templates.zip
/usr/bin/python3 "$repo/packaging/make_zip.py" "$policy_zip" "$epoch" PolicyDefinitions "${templates[@]#policy/}"

# The Debian package of nimbrel-cli, from the native release build, for the
# Linux DNS servers that load its list (unbound, dnsmasq, Pi-hole).
deb_root=$stage/deb
doc=$deb_root/usr/share/doc/nimbrel-cli
install -d -m 0755 "$deb_root/DEBIAN" "$deb_root/usr/bin" "$doc" "$deb_root/usr/share/man/man1"
install -m 0755 "$(build_dir release)/tools/cli/nimbrel-cli" "$deb_root/usr/bin/"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$deb_root/usr/bin/nimbrel-cli"
install -m 0644 "$repo/packaging/debian/copyright" "$doc/"
sed "s/@VERSION@/$version/g" "$repo/packaging/debian/nimbrel-cli.1" | gzip -9n >"$deb_root/usr/share/man/man1/nimbrel-cli.1.gz"
{ printf 'nimbrel-cli (%s) unstable; urgency=medium\n\n  * Nimbrel %s.\n\n' "$version" "$version"
  printf ' -- Nimbrel developers <developers@nimbrel.org>  %s\n' "$(date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz" "$deb_root/usr/share/man/man1/nimbrel-cli.1.gz"
# The libraries it links against, as dpkg-shlibdeps reads them from the program.
mkdir -p "$stage/shlibs/debian"
printf 'Source: nimbrel-cli\n\nPackage: nimbrel-cli\nArchitecture: amd64\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$deb_root/usr/bin/nimbrel-cli" 2>"$stage/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { cat "$stage/shlibdeps.log" >&2; echo "package: dpkg-shlibdeps found no dependencies of nimbrel-cli" >&2; exit 1; }
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@INSTALLED_SIZE@/$(du -sk --apparent-size "$deb_root/usr" | cut -f1)/" \
  "$repo/packaging/debian/control" >"$deb_root/DEBIAN/control"
(cd "$deb_root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$deb_root/DEBIAN/md5sums"
deb=$out/nimbrel-cli_${version}_amd64.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$deb" >"$stage/dpkg-deb.log" 2>&1 ||
  { cat "$stage/dpkg-deb.log" >&2; echo "package: dpkg-deb could not build $(basename "$deb")" >&2; exit 1; }
# Errors and warnings fail the build; lintian's informational tags do not.
lintian --fail-on error,warning "$deb" >"$stage/lintian.log" 2>&1 ||
  { cat "$stage/lintian.log" >&2; echo "package: lintian finds fault with $(basename "$deb")" >&2; exit 1; }

echo "package: Nimbrel $version, $signing, in $out"
for entry in "${msi[@]}" "$zip" "$policy_zip" "$deb"; do
  read -r file code <<<"$entry"
  printf '  %-36s %9d bytes%s\n' "$(basename "$file")" "$(stat -c %s "$file")" "${code:+  product code $code}"
done
for program in x86/Nimbrel.exe x86/nimbrel-cli.exe x64/Nimbrel.exe x64/nimbrel-cli.exe; do
  printf '    %-32s %9d bytes\n' "$program" "$(stat -c %s "$stage/$program")"
done
