#!/bin/sh
# A game played in the game's window with real key events (xdotool) under a
# window manager (openbox), inside xvfb-run: Play, drive away from the hero,
# a mine, the quit question answered N and, after a turn, Y; then the window
# is closed. Keys are held for a tenth of a second, as a person taps them.
# Writes the game's exit status to STATUS; a watchdog closes the game after a
# minute should anything hang.
#   play_in_window.sh GAME DATA RECORDING TRACE STDERR STATUS
set -u
game_exe=$1 data=$2 recording=$3 trace=$4 errors=$5 status=$6
here=$(dirname "$0")
. "$here/window_lib.sh"
start_window_manager
"$game_exe" --data "$data" --scale 1 --record "$recording" --trace "$trace" 2>"$errors" &
game=$!
(sleep 60; kill -TERM $game) >/dev/null 2>&1 &
watchdog=$!
win=$(game_window)
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus "$win"
# The title picture takes the game a moment to draw, and nothing outside
# the window tells when it is there: a person would look first, too.
sleep 1
tap() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; sleep "${2:-0.3}"; }
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; sleep 0.2; }
tap Up; tap Up; tap Up; tap Up; tap Return 1.5
hold Up 0.8; tap period 0.8
tap Escape 0.6; tap n 0.8
hold Right 0.2; hold Up 0.4
tap Escape 0.6; tap y 1.5
kill -TERM $game
wait $game
echo $? >"$status"
kill $watchdog $wm
