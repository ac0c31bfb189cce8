#!/usr/bin/env bash
# Measures the browser version: download size, load to the first picture in
# headless Chromium, and the busy time demo in the page against the native
# release build, and the CPU of play in real time against the native
# window. Extra argument: the number of runs (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}" "${GRIMBLE_WEB_TEST_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release
grimble_build_web "$PWD/build/release/data"
grimble_ensure_node_modules
node tests/web/measure.mjs build/web/site build/release/grimblewheel build/release/data "$@"

# Play in real time: all of headless Chromium's processes against the native
# window's game and X server (scripts/cpu.sh), the same play, one after the
# other, three times.
echo "== play: the page in Chromium against the native window"
# Both ways of playing in the page: the keys from the script, as cpu.sh
# drives the window, and the same keys pressed through the browser.
for _ in 1 2 3; do
  native=$(GRIMBLE_CPU_RUNS=play GRIMBLE_EXE=build/release/grimblewheel scripts/cpu.sh | grep '^play')
  echo "$native"
  for variant in desktop keys; do
    inPage=$(node tests/web/play_cpu.mjs build/web/site 1 $variant)
    echo "$inPage"
    awk -v n="$native" -v p="$inPage" -v v="$variant" 'BEGIN {
      split(n, a, " "); split(p, b, " ")
      printf "%s: the page uses %.1f times the window'"'"'s game and X server together (%.2f %% against %.2f %% + %.2f %%)\n",
        v, b[4] / (a[3] + a[10]), b[4], a[3], a[10] }'
  done
done

# What the sound's AudioWorklet and the touch controls add to play.
echo "== play in the page: with the sound started, and on a phone with the touch controls"
node tests/web/play_cpu.mjs build/web/site 3 sound
node tests/web/play_cpu.mjs build/web/site 3 phone
