#!/usr/bin/env bash
# Runs Nimbrel. Until the window exists, this runs the console companion on a
# project-local hosts file, so a trial never touches this machine's own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
"$here/deps.sh"
"$here/build.sh" native
echo "run: nothing to run yet"
