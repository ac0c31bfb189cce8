#!/usr/bin/env bash
# What a verification costs against the replay itself: verified runs a
# second per core (the board's sandboxed replay, one after another on one
# core) against the same replay run from one loaded process, for the whole
# game and for grimblewheel-verify (the board's default). Prints the ratio
# of each; 1 would be a verification at the cost of its replay.
# ./scripts/measure/verify_bench.sh [RUNS] [CORE]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
grimble_ensure_deps
runs=${1:-100}
core=${2:-1}

cmake --preset bench >/dev/null
cmake --build --preset bench --target grimble_verify_bench grimblewheel grimblewheel-verify \
  grimble_data >/dev/null
build=$PWD/build/bench
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Two games, 68 s of play (tests/scripts/board_game.txt).
"$build/grimblewheel" --headless --data "$build/data" --script tests/scripts/board_game.txt \
  --record "$dir/run.gwrec"
for program in grimblewheel grimblewheel-verify; do
  taskset -c "$core" "$build/bench/verify/grimble_verify_bench" --game "$build/$program" \
    --data "$build/data" --recording "$dir/run.gwrec" --runs "$runs"
done
