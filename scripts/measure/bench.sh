#!/usr/bin/env bash
# Measures the game's speed: the frame benchmarks (Google Benchmark) and a
# headless time demo of a scripted busy game, played GRIMBLE_TIMEDEMO_RUNS
# times (300: about two seconds of warm frames). Extra arguments go to the
# benchmark binary (e.g. --benchmark_filter=Worst).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
grimble_ensure_deps

cmake --preset bench >/dev/null
cmake --build --preset bench

echo "== frame benchmarks"
build/bench/bench/grimble_bench --benchmark_min_time=0.5 "$@"

echo "== time demo: scripted busy game, headless"
build/bench/grimblewheel --headless --data build/bench/data \
  --script bench/busy_game.script --timedemo "${GRIMBLE_TIMEDEMO_RUNS:-300}"
