#!/usr/bin/env bash
# Tries the window as a player would, under Xvfb with a real window manager
# (openbox): F11, Alt+Enter and --fullscreen fill the screen and give the
# window its size back; F9/F10 and F12 show their notices; minimising the
# window stops the game's time and its CPU use. Prints what it measured and
# leaves its screenshots in the folder it names.
#
#   scripts/check/desktop_check.sh                 builds the release preset and checks it
#   GRIMBLE_EXE=path scripts/check/desktop_check.sh   checks that executable (data beside it)
#
# Needs openbox, xdotool, imagemagick and x11-utils besides Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in openbox xdotool import xwininfo Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktop_check.sh: $tool is missing. Run:" >&2
    echo "  sudo apt-get install -y openbox xdotool imagemagick x11-utils xvfb" >&2
    exit 1
  fi
done
if [ -z "${GRIMBLE_EXE:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  GRIMBLE_EXE=build/release/grimblewheel
fi
EXE=$(realpath "$GRIMBLE_EXE")
DATA=${GRIMBLE_DATA:-$(dirname "$EXE")/data}
out=$(mktemp -d /tmp/grimblewheel-desktop.XXXXXX)
export XDG_CONFIG_HOME=$out/config XDG_PICTURES_DIR=$out/pictures SDL_AUDIODRIVER=dummy
xvfb_pid= wm_pid= game_pid=
cleanup() {
  for p in $game_pid $wm_pid $xvfb_pid; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$out/display")"
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

key() { xdotool keydown "$@"; sleep 0.1; xdotool keyup "$@"; sleep 1.2; }
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width/ {w=$2} /Height/ {h=$2} END {print w "x" h "+" x "+" y}'
}
window_of() {
  for _ in $(seq 50); do
    w=$(xdotool search --name '^Grimblewheel$' 2>/dev/null | head -1) && [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
start_game() {
  "$EXE" --data "$DATA" "$@" >>"$out/stdout.txt" 2>>"$out/stderr.txt" &
  game_pid=$!
  win=$(window_of)
  sleep 1.5
  xdotool windowactivate --sync "$win" 2>/dev/null || true
}
stop_game() {
  kill -TERM "$game_pid"
  wait "$game_pid" || true
  game_pid=
}

start_game
echo "window:             $(geometry "$win")"
import -window root "$out/windowed.png"
key F11
echo "F11:                $(geometry "$win")"
import -window root "$out/fullscreen.png"
key F10
import -window root "$out/volume-notice.png"
key F11
echo "F11 again:          $(geometry "$win")"
key alt+Return
echo "Alt+Enter:          $(geometry "$win")"
key alt+Return
echo "Alt+Enter again:    $(geometry "$win")"
key F12
import -window root "$out/screenshot-notice.png"
echo "F12 saved:          $(ls "$XDG_PICTURES_DIR/grimblewheel")"
stop_game

start_game --fullscreen
echo "--fullscreen:       $(geometry "$win")"
key F11
echo "F11 from it:        $(geometry "$win")"
stop_game

# A script's times are the game's own: minimised for 5 s, a 6 s script
# takes 11 s of wall time. The CPU used while minimised is the process's
# utime + stime over those 5 s.
echo "6000 end" >"$out/six.script"
began=$(date +%s.%N)
"$EXE" --data "$DATA" --windowed --script "$out/six.script" 2>>"$out/stderr.txt" &
game_pid=$!
win=$(window_of)
sleep 1
xdotool windowminimize "$win"
sleep 0.5
t0=$(awk '{print $14 + $15}' "/proc/$game_pid/stat")
sleep 5
t1=$(awk '{print $14 + $15}' "/proc/$game_pid/stat")
xdotool windowmap "$win" 2>/dev/null || true
xdotool windowactivate --sync "$win" 2>/dev/null || true
wait "$game_pid"
game_pid=
ended=$(date +%s.%N)
echo "minimised 5.5 s:    a 6 s script took $(echo "$ended - $began" | bc | cut -c1-5) s;" \
  "CPU over 5 s minimised: $(((t1 - t0) * 1000 / $(getconf CLK_TCK))) ms"
echo "stderr:             $(cat "$out/stderr.txt")"
echo "settings kept:      $(grep -E '^(fullscreen|volume)' "$XDG_CONFIG_HOME/grimblewheel/grimblewheel.ini" | tr '\n' ' ')"
echo "screenshots in      $out"
