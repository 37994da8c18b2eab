#!/usr/bin/env bash
# wine.sh COMMAND...  runs COMMAND as the unprivileged test user with the
# project-local Wine prefix, a warm Wine server and an Xvfb display; with
# NIMBREL_DISPLAY=host it uses the caller's DISPLAY instead of Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

inner=$(cat <<'INNER'
set -e
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  wine64 wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  # No window manager under Xvfb: without this Wine waits 2 s each time a window hides.
  wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
fi
# wine64 started directly does not find Wine's own fonts (fonts-wine), so
# "MS Shell Dlg" would fall back to a wider font and dialog units would measure
# unlike Windows. Linking them into the prefix's Fonts folder gives Tahoma.
for font in /usr/share/wine/fonts/*.ttf; do
  ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done
# One warm Wine server for the whole run, or every process pays Wine's start-up.
wineserver -p
wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
set +e
"$@"
rc=$?
wineserver -k 2>/dev/null
exit $rc
INNER
)

wine_env=(WINEPREFIX="$work_root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
          PATH="/usr/lib/wine:$PATH" NIMBREL_REPO="$repo" NIMBREL_WORK="$work_root")
if [[ -n "${DISPLAY:-}" && "${NIMBREL_DISPLAY:-}" == host ]]; then
  as_test_user env "${wine_env[@]}" DISPLAY="$DISPLAY" bash -c "$inner" bash "$@"
else
  as_test_user env "${wine_env[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$inner" bash "$@"
fi
