#!/usr/bin/env bash
# test.sh [PASS...]  runs every test, or the passes named:
#   lint    the C and C++ sources against .clang-format, the shell scripts
#           through shellcheck, the CI workflows against GitHub's schema, the
#           links and images of README.md and docs/*.md
#   native  the portable code, GCC with ASan/UBSan
#   fuzz    the fuzz targets, briefly
#   i686    the shipping build's checks (it cannot run here)
#   wine    Windows x86_64 under Wine, the end-to-end test included, then the
#           real-client pass (tests/e2e/browsers.sh: Chromium and Firefox ESR
#           against nimbrel-cli.exe's changes, as root in a private namespace)
#   package scripts/package.sh's zip and MSIs, signing, the x64 MSI installed,
#           used and removed under Wine
#   sizes   the shipping i686 programs against their size goals
#   setup   the README's commands from fresh clones the test user cannot enter
# Tests run as an unprivileged user, since root ignores read-only files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"

passes=("$@")
((${#passes[@]})) || passes=(lint native fuzz i686 wine package sizes setup)
presets=()
# Each preset once, however many of the passes need it.
need() { [[ " ${presets[*]} " == *" $1 "* ]] || presets+=("$1"); }
for pass in "${passes[@]}"; do
  case $pass in
    lint) ;;
    native) need native ;;
    fuzz) need fuzz ;;
    i686) need mingw32 ;;
    wine) need mingw64 ;;
    package) need mingw32; need mingw64 ;;
    sizes) need mingw32 ;;
    setup) ;;
    *) echo "test: unknown pass '$pass' (lint, native, fuzz, i686, wine, package, sizes, setup)" >&2; exit 2 ;;
  esac
done

# Every tracked C and C++ source formatted as .clang-format says, and no
# finding of shellcheck in the scripts; prints the files and lines at fault.
lint() {
  local sources scripts failed=0
  mapfile -t sources < <(git -C "$repo" ls-files '*.c' '*.cpp' '*.h')
  mapfile -t scripts < <(git -C "$repo" ls-files 'scripts/*.sh' 'tests/*.sh' 'bench/*.sh' '.github/*.sh')
  ((${#sources[@]} && ${#scripts[@]})) || { echo "lint: no sources found through git in $repo" >&2; return 1; }
  (cd "$repo" && clang-format --dry-run -Werror "${sources[@]}") ||
    { echo "lint: the files above differ from .clang-format (clang-format -i FILE mends them)" >&2; failed=1; }
  (cd "$repo" && shellcheck -x "${scripts[@]}") || { echo "lint: shellcheck found the problems above" >&2; failed=1; }
  lint_workflows || failed=1
  lint_docs || failed=1
  return "$failed"
}

in_repo() { (cd "$repo" && "$@"); }

# expect_rejected WHAT FILE FAULT COMMAND...: COMMAND, WHAT run on the broken
# FILE, must fail and name FAULT in its report.
expect_rejected() {
  local what=$1 file=$2 fault=$3 report
  shift 3
  if report=$("$@" 2>&1); then
    echo "lint: $what accepts the broken $file" >&2; return 1
  elif [[ $report != *"$fault"* ]]; then
    echo "lint: $what rejects $file, but not for \"$fault\":" >&2; echo "$report" >&2; return 1
  fi
}

# Every relative link and image of README.md and docs/*.md resolves, to a file
# and, with an #anchor, to a heading. Each fixture in tests/docs/fixtures whose
# first line says "<!-- rejected for: TEXT -->" must be rejected with TEXT in
# the report; one that says "<!-- accepted" must pass; the rest are targets.
lint_docs() {
  local checker=$repo/tests/docs/check_links.py fixtures file first fault report failed=0
  /usr/bin/python3 "$checker" || { echo "lint: README.md or docs/*.md link to what is not there (above)" >&2; failed=1; }
  mapfile -t fixtures < <(git -C "$repo" ls-files 'tests/docs/fixtures/*.md')
  ((${#fixtures[@]})) || { echo "lint: no link-checker fixtures found through git" >&2; return 1; }
  for file in "${fixtures[@]}"; do
    first=$(head -n 1 "$repo/$file")
    if [[ $first == '<!-- accepted'* ]]; then
      report=$(cd "$repo" && /usr/bin/python3 "$checker" "$file" 2>&1) ||
        { echo "lint: the link checker rejects $file, which is sound:" >&2; echo "$report" >&2; failed=1; }
    elif [[ $first == '<!-- rejected for: '* ]]; then
      fault=${first#'<!-- rejected for: '}
      fault=${fault%' -->'}
      expect_rejected "the link checker" "$file" "$fault" in_repo /usr/bin/python3 "$checker" "$file" || failed=1
    fi
  done
  ((failed)) || echo "lint: the link checker passes the sound fixture and rejects each broken one for its fault"
  return "$failed"
}

# The workflows in .github/workflows against GitHub's schema, with the npm
# registry's validator at the version pinned here, installed once into the work
# root. Each broken workflow in .github/lint-fixtures must be rejected, for the
# fault its first line names ("# rejected for: TEXT" in the validator's report).
action_validator=@action-validator/cli@0.6.0
lint_workflows() {
  local tools=$work_root/action-validator validator workflows fixtures file fault failed=0
  validator=$tools/node_modules/.bin/action-validator
  if [[ $(cat "$tools/installed" 2>/dev/null) != "$action_validator" || ! -x $validator ]]; then
    rm -rf "$tools"
    mkdir -p "$tools"
    if ! npm install --prefix "$tools" --no-audit --no-fund --loglevel=error "$action_validator" >/dev/null ||
      [[ ! -x $validator ]]; then
      echo "lint: cannot install $action_validator from the npm registry" >&2
      return 1
    fi
    echo "$action_validator" >"$tools/installed"
  fi
  mapfile -t workflows < <(git -C "$repo" ls-files '.github/workflows/*.yml')
  mapfile -t fixtures < <(git -C "$repo" ls-files '.github/lint-fixtures/*.yml')
  ((${#workflows[@]} && ${#fixtures[@]})) || { echo "lint: no workflows or broken-workflow fixtures found through git" >&2; return 1; }
  for file in "${workflows[@]}"; do
    "$validator" "$repo/$file" || { echo "lint: $file fails validation (the errors above)" >&2; failed=1; }
  done
  for file in "${fixtures[@]}"; do
    fault=$(sed -n '1s/^# rejected for: //p' "$repo/$file")
    if [[ -z $fault ]]; then
      echo "lint: $file does not say on its first line what it must be rejected for" >&2; failed=1
    else
      expect_rejected "the validator" "$file" "$fault" "$validator" "$repo/$file" || failed=1
    fi
  done
  ((failed)) || echo "lint: ${#workflows[@]} workflow(s) valid; the ${#fixtures[@]} broken ones rejected for their faults"
  return "$failed"
}

"$here/deps.sh"
((${#presets[@]} == 0)) || "$here/build.sh" "${presets[@]}"

for pass in "${passes[@]}"; do
  case $pass in
    lint)
      echo "== format and shell lint"
      lint ;;
    native)
      echo "== native tests"
      as_test_user ctest --test-dir "$(build_dir native)" --output-on-failure -j "$(nproc)"
      echo "== native tests that need root (owner, ACL, bind mounts; they skip for anyone else)"
      ctest --test-dir "$(build_dir native)" -L root --output-on-failure ;;
    fuzz)
      echo "== fuzz smoke runs"
      as_test_user ctest --test-dir "$(build_dir fuzz)" --output-on-failure ;;
    i686)
      echo "== i686 checks"
      ctest --test-dir "$(build_dir mingw32)" --output-on-failure ;;
    wine)
      echo "== Windows x86_64 tests under Wine"
      # One at a time: the GUI tests share one display, pointer and focus.
      "$here/wine.sh" ctest --test-dir "$(build_dir mingw64)" --output-on-failure
      echo "== real browsers against nimbrel-cli.exe's block and unblock"
      "$here/deps.sh" browsers
      "$repo/tests/e2e/browsers.sh" wine "$(build_dir mingw64)/tools/cli/nimbrel-cli.exe" ;;
    package)
      echo "== packaging"
      "$repo/tests/packaging/packaging_test.sh" ;;
    sizes)
      echo "== sizes of the shipping programs"
      bash "$repo/tests/packaging/check_sizes.sh" "$(build_dir mingw32)/app/Nimbrel.exe" \
        "$(build_dir mingw32)/tools/cli/nimbrel-cli.exe" ;;
    setup)
      echo "== the README's commands from fresh clones"
      bash "$repo/tests/setup/fresh_clones.sh" ;;
  esac
done
echo "test: all passes succeeded (${passes[*]})"
