#!/usr/bin/env bash
# The board's load test, bounded and on 127.0.0.1 only: COUNT different
# recordings (default 300) from CLIENTS concurrent clients (default 16),
# against the optimised build, with SQLite and with a throw-away PostgreSQL
# cluster. Prints one line of figures per store; then the read load: wrk
# against GET /api/v1/table on the board and on nginx serving the same bytes
# as a file, side by side (see docs/board.md). --read: the read load alone.
#   scripts/measure/board_load.sh [COUNT] [CLIENTS] [WORKERS] [SCRIPT]
# SCRIPT: the game's script the recordings play, in tests/scripts
# (default board_game.txt, 100 s of play).
# --submit: the submission load alone, without verification, with both
# stores: COUNT recordings (default 6000) of board_game.txt from CLIENTS
# clients (default 64); SQLite with one commit each and with groups of 64.
#   scripts/measure/board_load.sh --read [SECONDS]
#   scripts/measure/board_load.sh --submit [COUNT] [CLIENTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_BOARD_TEST_PACKAGES[@]}" "${GRIMBLE_BOARD_LOAD_PACKAGES[@]}" || exit 1
mode=all
if [ "${1:-}" = --read ] || [ "${1:-}" = --submit ]; then
  mode=${1#--}
  shift
fi
count=${1:-300}
clients=${2:-16}
workers=${3:-$(nproc)}
script=${4:-board_game.txt}
cmake --preset release >/dev/null
cmake --build --preset release --target grimblewheel-board grimblewheel-verify grimble_data
build=$PWD/build/release
read_load() {
  (cd tests/board && node board_read_load.mjs --board "$build/board/grimblewheel-board" \
    --game "$build/grimblewheel-verify" --data "$build/data" --scripts "$PWD/../scripts" "$@")
}
if [ "$mode" = read ]; then
  read_load --seconds "${1:-10}"
  exit 0
fi
source scripts/board_postgres.sh
trap grimble_pg_stop EXIT
grimble_pg_start board_load board_load2 board_submit
submit_load() {
  (cd tests/board && node board_submit_load.mjs --board "$build/board/grimblewheel-board" \
    --game "$build/grimblewheel-verify" --data "$build/data" --scripts "$PWD/../scripts" \
    --store sqlite,postgres --groups 1,64 --database board_submit "$@")
}
if [ "$mode" = submit ]; then
  submit_load --count "${1:-6000}" --clients "${2:-64}"
  exit 0
fi
for store in sqlite postgres; do
  (cd tests/board && node board_load.mjs --board "$build/board/grimblewheel-board" \
    --game "$build/grimblewheel-verify" --data "$build/data" --scripts "$PWD/../scripts" \
    --store "$store" --database board_load --count "$count" --clients "$clients" --workers "$workers" --script "$script")
done
submit_load
read_load
