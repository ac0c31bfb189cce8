#!/usr/bin/env bash
# The board's load test, bounded and on 127.0.0.1 only: COUNT different
# recordings (default 300) from CLIENTS concurrent clients (default 16),
# against the optimised build, with SQLite and with a throw-away PostgreSQL
# cluster. Prints one line of figures per store (see docs/board.md).
#   scripts/board_load.sh [COUNT] [CLIENTS] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_BOARD_TEST_PACKAGES[@]}" || exit 1
count=${1:-300}
clients=${2:-16}
workers=${3:-$(nproc)}
cmake --preset release >/dev/null
cmake --build --preset release --target grimblewheel-board grimble_data
source scripts/board_postgres.sh
trap grimble_pg_stop EXIT
grimble_pg_start board_load board_load2
build=$PWD/build/release
for store in sqlite postgres; do
  (cd tests/board && node board_load.mjs --board "$build/board/grimblewheel-board" \
    --game "$build/grimblewheel" --data "$build/data" --scripts "$PWD/../scripts" \
    --store "$store" --database board_load --count "$count" --clients "$clients" --workers "$workers")
done
