#!/bin/sh
# The size of the game's window under a window manager inside xvfb-run, once
# the window manager has settled it: written to SIZE ("640x480") when it has
# read the same twice, a tenth of a second apart, and at most 5 s after the
# window appeared. The game runs the script SCRIPT, with OPTIONS.
#   window_size.sh GAME DATA SCRIPT HOME STDERR SIZE [OPTIONS...]
set -u
game_exe=$1 data=$2 script=$3 home=$4 errors=$5 size=$6
shift 6
here=$(dirname "$0")
. "$here/window_lib.sh"
start_window_manager
HOME=$home XDG_CONFIG_HOME=$home/config "$game_exe" --data "$data" --script "$script" "$@" \
  2>"$errors" &
game=$!
(sleep 30; kill -TERM $game) >/dev/null 2>&1 &
watchdog=$!
win=$(game_window)
geometry() { xdotool getwindowgeometry "$win" | sed -n 's/ *Geometry: //p'; }
last=$(geometry) tries=0
while [ $tries -lt 50 ]; do
  sleep 0.1
  now=$(geometry)
  [ "$now" = "$last" ] && [ $tries -ge 5 ] && break
  last=$now tries=$((tries + 1))
done
echo "$last" >"$size"
wait $game
kill $watchdog $wm 2>/dev/null
