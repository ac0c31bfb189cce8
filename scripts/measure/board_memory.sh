#!/usr/bin/env bash
# The board's memory, bounded and on 127.0.0.1 only, against the optimised
# build, with SQLite and with a throw-away PostgreSQL cluster: CRAFTED
# legal 1 MiB recordings whose blocks each claim 4,096 yields, sent at once
# (default 16), then HONEST posts of recordings of about 1 MiB made by the
# game (default 200). Prints one line of figures per store (see
# docs/board.md) and fails past a peak of 256 MB under the crafted load or
# more than 64 MB above idle once the honest load's connections are closed.
#   scripts/measure/board_memory.sh [CRAFTED] [HONEST]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_BOARD_TEST_PACKAGES[@]}" || exit 1
crafted=${1:-16}
honest=${2:-200}
cmake --preset release >/dev/null
cmake --build --preset release --target grimblewheel-board grimblewheel-verify grimble_data
# The crafted file is the same bytes from any build.
cmake --preset debug >/dev/null
cmake --build --preset debug --target grimble_craft_recording
source scripts/board_postgres.sh
trap grimble_pg_stop EXIT
grimble_pg_start board_memory
build=$PWD/build/release
crafter=$PWD/build/debug/tests/board/grimble_craft_recording
for store in sqlite postgres; do
  (cd tests/board && node board_memory.mjs --board "$build/board/grimblewheel-board" \
    --game "$build/grimblewheel-verify" --data "$build/data" \
    --crafter "$crafter" \
    --store "$store" --database board_memory --crafted "$crafted" --honest "$honest" \
    --peak-mb 256 --after-mb 64)
done
