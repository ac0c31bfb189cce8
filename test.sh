#!/usr/bin/env bash
# Builds the debug build with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test; then builds the browser version and runs its tests
# in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
grimble_ensure_deps
cmake --preset debug >/dev/null
cmake --build --preset debug
# The board's tests run with SQLite and, on a throw-away PostgreSQL
# cluster stopped however the tests end, with PostgreSQL.
source scripts/board_postgres.sh
trap grimble_pg_stop EXIT
if GRIMBLE_WHAT="the board's test packages" grimble_ensure_packages "${GRIMBLE_BOARD_TEST_PACKAGES[@]}"; then
  grimble_pg_start board_api board_api2 board_api3 board_kill board_load board_load2
else
  echo "SKIPPED: the board's tests with PostgreSQL (the package above is missing)" >&2
fi
ctest --preset debug -j "$(nproc)"

web_deps=0
grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}" "${GRIMBLE_WEB_TEST_PACKAGES[@]}" || web_deps=$?
if [ "$web_deps" -eq 2 ]; then
  exit 1
elif [ "$web_deps" -ne 0 ]; then
  echo "SKIPPED: the browser version and its tests (the packages above are missing)" >&2
  exit 0
fi
grimble_build_web "$PWD/build/debug/data"
grimble_ensure_node_modules
node tests/web/run.mjs build/web/site build/debug/grimblewheel build/debug/data
