#!/usr/bin/env bash
# The Windows game's window under Wine in Xvfb: it opens, plays a script in
# real time (the title, then the help screen reached by keys), shows the
# same screens as the headless host and quits by itself with status 0.
#
#   tests/windows/window_under_wine.sh BUILD [WORK]
#
# BUILD holds grimblewheel.exe and data/; the test's files go to WORK
# (default BUILD/window-test).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=${2:-$build/window-test}
rm -rf "$work" && mkdir -p "$work"
run=("$here/scripts/cross/wine_run.sh" "$build/grimblewheel.exe" --data "$build/data")
for host in window headless; do
  printf '800 shot %s\n1000 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap ENTER\n4000 shot %s\n+100 end\n' \
    "$work/$host-menu.png" "$work/$host-help.png" >"$work/$host.script"
done
# Wine's own processes (its desktop) start with the prefix's server: the
# server of earlier runs without a display ends first, and this one's
# processes let go of the display before Xvfb stops.
prefix=${GRIMBLE_WINEPREFIX:-$here/build/wine}
WINEPREFIX=$prefix wineserver -w
start=$SECONDS
status=0
SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 1280x1024x24' bash -c \
  '"$@" 2>"'"$work"'/stderr.txt"; s=$?; WINEPREFIX="'"$prefix"'" wineserver -w; exit $s' \
  run "${run[@]}" --script "$work/window.script" --present-log "$work/presents.txt" || status=$?
seconds=$((SECONDS - start))
fail() {
  echo "window_under_wine: $*" >&2
  cat "$work/stderr.txt" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "the window ended with status $status"
[ "$seconds" -ge 4 ] || fail "the script took $seconds s, not real time"
[ ! -s "$work/stderr.txt" ] || fail "the window printed errors"
grep -q ' 1$' "$work/presents.txt" || fail "the window showed no picture"
"${run[@]}" --headless --script "$work/headless.script"
for screen in menu help; do
  cmp -s "$work/window-$screen.png" "$work/headless-$screen.png" ||
    fail "the window's $screen screen differs from the headless one"
done
echo "window_under_wine: the window opened, played its script in $seconds s and quit with status 0"
