#!/usr/bin/env bash
# Boards under faults: three boards on one throw-away PostgreSQL cluster
# under a bounded load from 127.0.0.1, with a board killed with SIGKILL,
# PostgreSQL restarted and (as root) a board's link to it cut by nftables
# in a network namespace. The last line reads
#   acknowledged N lost L duplicated D stuck S
# and the status is 1 unless L, D and S are 0 (see docs/board.md).
#   scripts/check/board_chaos.sh [COUNT] [PER_SECOND]  optimised build, default 600 runs at 5 a second
#   scripts/check/board_chaos.sh --short               the debug build, 60 runs at 2 a second (./test.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
if [ "${1:-}" = --short ]; then
  preset=debug count=60 rate=2
else
  preset=release count=${1:-600} rate=${2:-5}
fi
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_BOARD_TEST_PACKAGES[@]}" || exit 1
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target grimblewheel-board grimblewheel-verify grimble_data
build=$PWD/build/$preset
source scripts/board_postgres.sh
trap grimble_pg_stop EXIT
grimble_pg_start board_chaos
export GRIMBLE_PG_DIR
cd tests/board
node board_chaos.mjs --board "$build/board/grimblewheel-board" --game "$build/grimblewheel-verify" \
  --data "$build/data" --scripts "$PWD/../scripts" --db "${GRIMBLE_BOARD_POSTGRES}board_chaos" \
  --restart "bash -c 'source ../../scripts/board_postgres.sh && grimble_pg_restart'" \
  --count "$count" --clients 16 --per-second "$rate"
