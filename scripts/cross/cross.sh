#!/usr/bin/env bash
# The game for another machine, cross-compiled here:
#
#   scripts/cross/cross.sh arm64           build the game, its data and the tests (build/arm64)
#   scripts/cross/cross.sh arm64 test      ... and run the whole test suite under qemu-user, then
#                                    again on a build without NEON (the portable paths)
#   scripts/cross/cross.sh arm64 package   ... and pack the arm64 Debian package, checked by lintian
#   scripts/cross/cross.sh arm64 bench     the benchmarks and the time demo under qemu-user (a
#                                    sanity check only: qemu's timings say nothing of a board)
#   scripts/cross/cross.sh windows [build|test|package]
#                                    the same for 64-bit Windows with MinGW-w64, run under
#                                    Wine (scripts/cross/cross_windows.sh)
#
# As root on Debian it installs what it needs first (the arm64 architecture,
# the cross compiler, the :arm64 libraries and qemu-user-static).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh

target=${1:-}
step=${2:-build}
if [ "$target" = windows ]; then
  exec scripts/cross/cross_windows.sh "$step"
fi
if [ "$target" != arm64 ] || ! [[ $step =~ ^(build|test|package|bench)$ ]]; then
  echo "usage: scripts/cross/cross.sh arm64 [build|test|package|bench]" >&2
  echo "       scripts/cross/cross.sh windows [build|test|package]" >&2
  exit 2
fi

grimble_ensure_deps
status=0
grimble_ensure_arm64 "${GRIMBLE_ARM64_PACKAGES[@]}" "${GRIMBLE_ARM64_TEST_PACKAGES[@]}" || status=$?
[ "$status" -eq 0 ] || exit 1
# As cmake/arm64-toolchain.cmake runs them.
emulator=(qemu-aarch64-static -L /)

if [ "$step" = bench ]; then
  cmake --preset arm64-bench >/dev/null
  cmake --build --preset arm64-bench
  shift 2
  echo "== frame benchmarks (arm64 under qemu)"
  "${emulator[@]}" build/arm64-bench/bench/grimble_bench --benchmark_min_time=0.5 "$@"
  echo "== time demo: scripted busy game, headless (arm64 under qemu)"
  "${emulator[@]}" build/arm64-bench/grimblewheel --headless --data build/arm64-bench/data \
    --script bench/busy_game.script --timedemo
  exit 0
fi

cmake --preset arm64 >/dev/null
cmake --build --preset arm64

case $step in
  test)
    start=$SECONDS
    ctest --preset arm64 -j "$(nproc)"
    echo "The arm64 suite under qemu took $((SECONDS - start)) s on $(nproc) cores"
    cmake --preset arm64-portable >/dev/null
    cmake --build --preset arm64-portable
    ctest --preset arm64-portable -j "$(nproc)"
    ;;
  package)
    (cd build/arm64 && cpack -G DEB)
    deb=$(ls -t build/arm64/grimblewheel_*_arm64.deb | head -n 1)
    echo "Package: $deb"
    lintian --info "$deb"
    ;;
esac
