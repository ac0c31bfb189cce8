#!/usr/bin/env bash
# Builds the debug build with AddressSanitizer and UndefinedBehaviorSanitizer,
# the game for arm64 and the browser version, and runs every test through
# ctest, each tier in it (docs/testing.md): the units, the whole programs, the
# window, the board, the page in headless Chromium, and the arm64 build's
# games under qemu-user compared with this one's byte for byte; then the
# marked commands of the docs, and the Windows build's games under Wine.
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
  grimble_pg_start board_api board_api2 board_api3 board_kill board_load board_load2 board_slow board_cache board_headers board_backup board_backup2 board_cut board_front board_ops board_lease board_lease2 board_clock
else
  echo "SKIPPED: the board's tests with PostgreSQL (the package above is missing)" >&2
fi

# The game for arm64, which the cross tier compares with this build: the
# data its asset tool compiles, and the traces, shots, sound, recordings and
# tables of a handful of scripted games (tests/cross/arm64.sh). The whole
# arm64 suite: scripts/cross/cross.sh arm64 test. The emulator runs as
# cmake/arm64-toolchain.cmake has it.
arm64_deps=0
grimble_ensure_arm64 "${GRIMBLE_ARM64_PACKAGES[@]}" || arm64_deps=$?
if [ "$arm64_deps" -eq 2 ]; then
  exit 1
elif [ "$arm64_deps" -ne 0 ]; then
  echo "SKIPPED: the arm64 build and its comparison (the packages above are missing)" >&2
else
  cmake --preset arm64-game >/dev/null
  cmake --build --preset arm64-game
fi

# The browser version, which the browser tier loads.
web_deps=0
grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}" "${GRIMBLE_WEB_TEST_PACKAGES[@]}" || web_deps=$?
if [ "$web_deps" -eq 2 ]; then
  exit 1
elif [ "$web_deps" -ne 0 ]; then
  echo "SKIPPED: the browser version and its tests (the packages above are missing)" >&2
else
  grimble_build_web "$PWD/build/debug/data"
  grimble_ensure_node_modules
fi

ctest --preset debug -j "$(nproc)"
# Boards under faults, on a cluster of their own: a board killed, PostgreSQL
# restarted, a link cut; nothing acknowledged may be lost, doubled or stuck.
if [ -n "${GRIMBLE_BOARD_POSTGRES:-}" ]; then
  scripts/check/board_chaos.sh --short
else
  echo "SKIPPED: the boards under faults (no PostgreSQL)" >&2
fi
# The README's and the docs' marked commands, as a newcomer copies them.
scripts/check/doc_commands.sh

# The same game on Windows, cross-built with MinGW-w64 and run under Wine:
# the data, a handful of scripted games compared byte for byte with this
# build's (and each build's recordings replayed on the other), the window in
# Xvfb, a user name beyond ASCII. The whole of it: scripts/cross/cross.sh windows test.
windows_deps=0
GRIMBLE_WHAT="packages for the Windows build" grimble_ensure_packages \
  "${GRIMBLE_WINDOWS_PACKAGES[@]}" || windows_deps=$?
if [ "$windows_deps" -eq 2 ]; then
  exit 1
elif [ "$windows_deps" -ne 0 ]; then
  echo "SKIPPED: the Windows build and its comparison (the packages above are missing)" >&2
else
  scripts/cross/cross_windows.sh compact
fi
