#!/usr/bin/env bash
# Measures the browser version: download size, load to the first picture in
# headless Chromium, the busy time demo in steady state in the page against
# the native release build, and the CPU of play in real time against a bare
# page showing the same pictures. Extra argument: the number of runs
# (default 7); GRIMBLE_PLAY_PAIRS the pairs of play (default 5).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}" "${GRIMBLE_WEB_TEST_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release
grimble_build_web "$PWD/build/release/data"
grimble_ensure_node_modules
node tests/web/measure.mjs build/web/site build/release/grimblewheel build/release/data "$@"

# Play in real time: all of headless Chromium's processes for the page
# against tests/web/bare.html, which only shows the same pictures at the
# same times, in alternating pairs; both ways of playing in the page: the
# keys pressed through the browser, as a person plays, and from a script.
echo "== play: the page against a bare page showing its pictures"
for variant in keys desktop; do
  node tests/web/play_cpu.mjs build/web/site "${GRIMBLE_PLAY_PAIRS:-5}" "$variant" bare
done
