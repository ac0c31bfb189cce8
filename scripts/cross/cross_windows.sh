#!/usr/bin/env bash
# The game for 64-bit Windows, cross-compiled here with MinGW-w64 and run
# under Wine (see docs/windows.md):
#
#   scripts/cross/cross_windows.sh build     SDL2, libpng and zlib from Debian's source packages
#                                      (build/windows-libs), then the game, its data and
#                                      the tests (build/windows)
#   scripts/cross/cross_windows.sh test      ... and every script in tests/scripts played on this
#                                      build under Wine and on the amd64 build, compared
#                                      byte for byte with the replays of each other's
#                                      recordings; a window under Wine in Xvfb; a user
#                                      name beyond ASCII; the unit tests under Wine (with
#                                      kills in the middle of saves)
#   scripts/cross/cross_windows.sh package   ... and grimblewheel-VERSION-windows-x64.zip, unpacked
#                                      and played under Wine
#   scripts/cross/cross_windows.sh compact   the short form ./test.sh runs: the game alone, a
#                                      handful of scripts compared, the window, the
#                                      user name beyond ASCII
#
# As root on Debian it installs what it needs first. Wine's prefix is
# build/wine (made on first use, about 5 s).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh

step=${1:-build}
if ! [[ $step =~ ^(build|test|package|compact)$ ]]; then
  echo "usage: scripts/cross/cross.sh windows [build|test|package]" >&2
  exit 2
fi
status=0
GRIMBLE_WHAT="packages for the Windows build" grimble_ensure_packages \
  "${GRIMBLE_WINDOWS_PACKAGES[@]}" || status=$?
[ "$status" -eq 0 ] || exit "$status"

preset=windows
[ "$step" = compact ] && preset=windows-game
# GoogleTest only for the builds with the unit tests.
GRIMBLE_WINDOWS_TESTS=$([ $preset = windows ] && echo 1 || echo 0) \
  scripts/cross/windows_libs.sh build/windows-libs
cmake --preset $preset >/dev/null
cmake --build --preset $preset
[ "$step" = build ] && exit 0

# The amd64 build the Windows one is compared with.
grimble_ensure_deps
cmake --preset debug >/dev/null
cmake --build --preset debug --target grimblewheel grimble_data
native=$PWD/build/debug/grimblewheel
windows="$PWD/scripts/cross/wine_run.sh $PWD/build/$preset/grimblewheel.exe"
work=build/$preset/compare
diff -r -q build/debug/data build/$preset/data
echo "windows: the data files the asset tool compiles under Wine are the amd64 build's"

# Every script, from the shipped table and from a short one that any score
# enters.
printf 'Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n' >build/$preset/low_table.dat
if [ "$step" = compact ]; then
  scripts=(tests/scripts/{cross_highscore,city_hero_caught,remulac_run_over_hero,quit_and_resume,screens_readme_shots,pace_and_sound}.txt)
else
  scripts=(tests/scripts/*.txt)
fi
scripts/check/cross_compare.sh $work/shipped "$native" "$windows" build/debug/data "${scripts[@]}"
scripts/check/cross_compare.sh --table build/$preset/low_table.dat $work/low "$native" "$windows" \
  build/debug/data "${scripts[@]}"

tests/windows/window_under_wine.sh build/$preset
tests/windows/unicode_user_under_wine.sh build/$preset "$native"

if [ "$step" = test ] || [ "$step" = package ]; then
  start=$SECONDS
  ctest --preset windows -j "$(nproc)"
  echo "The Windows unit tests under Wine took $((SECONDS - start)) s on $(nproc) cores"
fi

if [ "$step" = package ]; then
  scripts/package/windows_package.sh build/windows
fi
