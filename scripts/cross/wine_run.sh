#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the Wine prefix of the
# build (build/wine, made on first use; GRIMBLE_WINEPREFIX names another),
# with its exit status:
#
#   scripts/cross/wine_run.sh PROGRAM.exe ARGUMENT...
#
# Text the program writes ends its lines with CR LF, as on Windows.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${GRIMBLE_WINEPREFIX:-$here/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine reads Unix file names in the locale's character set: ours are UTF-8,
# also where the caller's environment names no locale.
export LC_ALL=C.UTF-8
# No prompts to install Mono or Gecko: the game needs neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
exec wine "$@"
