#!/usr/bin/env bash
# Builds the debug build with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test and the marked commands of the docs; then plays scripted
# games on the arm64 build under qemu-user and on the Windows build under Wine
# and on this one, and compares them byte for byte; then builds the browser
# version and runs its tests in headless Chromium.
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
  grimble_pg_start board_api board_api2 board_api3 board_kill board_load board_load2 board_slow board_cache board_headers board_backup board_backup2 board_cut board_front board_ops board_lease board_lease2
else
  echo "SKIPPED: the board's tests with PostgreSQL (the package above is missing)" >&2
fi
ctest --preset debug -j "$(nproc)"
# The README's and the docs' marked commands, as a newcomer copies them.
scripts/doc_commands.sh

# The same game on arm64: the data its asset tool compiles, and the traces,
# shots, sound, recordings and tables of a handful of scripted games, equal
# to this build's byte for byte; each build replays the other's recordings.
# The whole arm64 suite: scripts/cross.sh arm64 test. The emulator runs as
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
  diff -r -q build/debug/data build/arm64-game/data
  printf 'Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n' >build/arm64-game/low_table.dat
  scripts/cross_compare.sh --table build/arm64-game/low_table.dat build/arm64-game/compare \
    "$PWD/build/debug/grimblewheel" "qemu-aarch64-static -L / $PWD/build/arm64-game/grimblewheel" \
    build/debug/data tests/scripts/{cross_highscore,city_hero_caught,remulac_run_over_hero,quit_and_resume,screens_readme_shots,pace_and_sound}.txt
fi

# The same game on Windows, cross-built with MinGW-w64 and run under Wine:
# the data, a handful of scripted games compared byte for byte with this
# build's (and each build's recordings replayed on the other), the window in
# Xvfb, a user name beyond ASCII. The whole of it: scripts/cross.sh windows test.
windows_deps=0
GRIMBLE_WHAT="packages for the Windows build" grimble_ensure_packages \
  "${GRIMBLE_WINDOWS_PACKAGES[@]}" || windows_deps=$?
if [ "$windows_deps" -eq 2 ]; then
  exit 1
elif [ "$windows_deps" -ne 0 ]; then
  echo "SKIPPED: the Windows build and its comparison (the packages above are missing)" >&2
else
  scripts/cross_windows.sh compact
fi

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
# The world table in the page, on a board (built with the debug preset when
# its libraries are there).
if [ -x build/debug/board/grimblewheel-board ]; then
  node tests/web/board.mjs build/web/site build/debug/board/grimblewheel-board build/debug/grimblewheel \
    build/debug/data
else
  echo "SKIPPED: the world table in the page (no build/debug/board/grimblewheel-board)" >&2
fi
