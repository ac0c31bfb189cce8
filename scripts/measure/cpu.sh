#!/usr/bin/env bash
# Measures how much CPU the real window uses, under Xvfb: 10 s idle at the
# main menu, 10 s at the quit question of a game, the seconds of play at
# normal pace with a key held (up to the last picture of the game, not the
# game-over screen after it), and the time from start to the first menu
# picture shown; then the same play fullscreen (1920 x 1080) under openbox, the
# window manager that lets a window go fullscreen. CPU is utime + stime of the game's process from
# /proc/PID/stat, in percent of one core. The X server's own share and the
# pictures shown a second are printed beside it.
#
#   scripts/measure/cpu.sh                 builds the release preset and measures it
#   GRIMBLE_EXE=path scripts/measure/cpu.sh   measures that executable (data beside it)
#   GRIMBLE_CPU_RUNS="play" scripts/measure/cpu.sh   only those of menu quit play play-fullscreen startup
# "startup" (not run by default) starts the game 11 times in a 960 x 720 window
# and prints min / median / max of the time to its first picture that is not
# all black. GRIMBLE_REFERENCE_EXE=path (data beside it) starts that one
# too, alternating with the game, and prints its figures below.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ -z "${GRIMBLE_EXE:-}" ]; then
  source scripts/deps.sh
  grimble_ensure_deps
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  GRIMBLE_EXE=build/release/grimblewheel
fi
EXE=$(realpath "$GRIMBLE_EXE")
DATA=${GRIMBLE_DATA:-$(dirname "$EXE")/data}
SCREEN=${GRIMBLE_XVFB_SCREEN:-1920x1080x24}
HZ=$(getconf CLK_TCK)
RUNS=" ${GRIMBLE_CPU_RUNS:-menu quit play play-fullscreen} "
wanted() { [[ "$RUNS" == *" $1 "* ]]; }

work=$(mktemp -d)
xvfb_pid=
game_pid=
wm_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and tells us which.
Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "cpu.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

ticks() {  # utime + stime of a process, in clock ticks
  sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'
}
now() { date +%s.%N; }

# The menu opens on Quit: four times up is Play. The first key waits for the
# menu to be up, which in real time takes a moment. The game reads its keys
# once a frame, so keys in play are held longer than a frame.
TO_PLAY='1000 tap UP
+150 tap UP
+150 tap UP
+150 tap UP
+150 tap ENTER'

# run NAME FROM_S SCRIPT [play [ARGS...]]: runs the game with SCRIPT, sampling its CPU
# and the X server's every 0.1 s, and reports the 10 s that begin FROM_S
# seconds after its start; with "play", from FROM_S to shortly before the
# game's pictures stop (play is over; the game-over screen stands still).
run() {
  local name=$1 from=$2 script=$3 kind=${4:-}
  shift $(($# < 4 ? $# : 4))
  printf '%s\n' "$script" >"$work/$name.script"
  : >"$work/$name.presents"
  : >"$work/$name.samples"
  local started
  started=$(now)
  "$EXE" --data "$DATA" "$@" --script "$work/$name.script" \
    --present-log "$work/$name.presents" >/dev/null 2>"$work/$name.err" &
  game_pid=$!
  local g
  while g=$(ticks "$game_pid") && [ -n "$g" ]; do
    echo "$(now) $g $(ticks "$xvfb_pid")" >>"$work/$name.samples"
    sleep 0.1
  done
  wait "$game_pid" || { echo "cpu.sh: $name: the game ended with status $?" >&2; cat "$work/$name.err" >&2; }
  game_pid=
  local a=$(awk -v s="$started" -v f="$from" 'BEGIN { printf "%.6f", s + f }') b
  if [ "$kind" = play ]; then
    # The last picture of the first run of pictures no more than 0.4 s apart
    # that reaches past FROM_S, less 0.3 s.
    b=$(awk -v a="$a" '$1 >= a - 0.4 { if (last != "" && $1 - last > 0.4) exit; last = $1 }
      END { printf "%.6f", last - 0.3 }' "$work/$name.presents")
  else
    b=$(awk -v a="$a" 'BEGIN { printf "%.6f", a + 10 }')
  fi
  awk -v a="$a" -v b="$b" -v hz="$HZ" -v n="$name" -v plog="$work/$name.presents" '
    $1 >= a && t0 == "" { t0 = $1; g0 = $2; x0 = $3 }
    $1 <= b { t1 = $1; g1 = $2; x1 = $3 }
    END {
      while ((getline line < plog) > 0) { split(line, f, " "); if (f[1] >= t0 && f[1] < t1) frames++ }
      s = t1 - t0
      printf "%-16s game %5.2f %% of a core   X server %5.2f %%   %5.1f pictures shown a second   over %.1f s\n",
        n, 100 * (g1 - g0) / hz / s, 100 * (x1 - x0) / hz / s, frames / s, s
    }' "$work/$name.samples"
  if [ "$name" = menu ]; then
    awk -v s="$started" '$2 == 1 { printf "start-up         %.0f ms to the first menu picture shown\n", 1000 * ($1 - s); exit }' \
      "$work/$name.presents"
  fi
}

# start_once EXE DATA: the ms from the start of the process to its first picture
# that is not all black.
start_once() {
  printf '1000 end\n' >"$work/startup.script"
  : >"$work/startup.presents"
  local started
  started=$(now)
  "$1" --data "$2" --scale 3 --windowed --script "$work/startup.script" \
    --present-log "$work/startup.presents" >/dev/null 2>&1 || true
  awk -v s="$started" '$2 == 1 { printf "%.1f", 1000 * ($1 - s); exit }' "$work/startup.presents"
}
startup_figures() {  # NAME TIMES...
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v n="$name" '{ t[NR] = $1 } END {
    printf "%-16s %.1f / %.1f / %.1f ms (min / median / max of %d) to the first picture that is not black, 960 x 720\n",
      n, t[1], t[int((NR + 1) / 2)], t[NR], NR }'
}
startup() {
  local times=() reference=()
  local ref=${GRIMBLE_REFERENCE_EXE:+$(realpath "$GRIMBLE_REFERENCE_EXE")}
  # A start right after another one's end is a few ms slower (the X server
  # still lets go of the last window): each waits a moment, and the pairs
  # change their order.
  for i in $(seq 11); do
    if [ -n "$ref" ] && ((i % 2)); then
      sleep 0.2
      reference+=("$(start_once "$ref" "$(dirname "$ref")/data")")
    fi
    sleep 0.2
    times+=("$(start_once "$EXE" "$DATA")")
    if [ -n "$ref" ] && ! ((i % 2)); then
      sleep 0.2
      reference+=("$(start_once "$ref" "$(dirname "$ref")/data")")
    fi
  done
  startup_figures start-up "${times[@]}"
  [ -n "$ref" ] && startup_figures reference "${reference[@]}"
  return 0
}

echo "grimblewheel window under Xvfb ($SCREEN), $EXE"
wanted startup && startup
wanted menu && run menu 3 '13500 end'
wanted quit && run quit 3 "$TO_PLAY
2500 tap ESC 300
14000 tap Y 300
+1500 end"
# Turning on the spot: the car stays clear of the hero, the enemies walk
# until they reach him.
PLAY="$TO_PLAY
1700 down LEFT
14000 up LEFT
+100 tap ESC 300
+500 tap Y 300
+1500 end"
wanted play && run play 1.8 "$PLAY" play
if ! wanted play-fullscreen; then
  :
elif command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
  run play-fullscreen 1.8 "$PLAY" play --fullscreen
else
  echo "play-fullscreen not measured: no openbox to let the window go fullscreen"
fi
