#!/bin/sh
# The game's window asked to close by TERM, as a terminal or the window
# manager would, once it is up (inside xvfb-run); its exit status goes to
# STATUS.
#   close_window.sh GAME DATA STDERR STATUS
set -u
game_exe=$1 data=$2 errors=$3 status=$4
here=$(dirname "$0")
"$game_exe" --data "$data" 2>"$errors" &
p=$!
if command -v xdotool >/dev/null; then
  . "$here/window_lib.sh"
  game_window >/dev/null
else
  sleep 2  # without xdotool nothing tells when the window is up
fi
kill -TERM $p
wait $p
echo $? >"$status"
