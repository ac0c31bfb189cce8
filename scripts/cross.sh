#!/usr/bin/env bash
# The game for another machine, cross-compiled here:
#
#   scripts/cross.sh arm64           build the game, its data and the tests (build/arm64)
#   scripts/cross.sh arm64 test      ... and run the whole test suite under qemu-user
#   scripts/cross.sh arm64 package   ... and pack the arm64 Debian package, checked by lintian
#
# As root on Debian it installs what it needs first (the arm64 architecture,
# the cross compiler, the :arm64 libraries and qemu-user-static).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

target=${1:-}
step=${2:-build}
if [ "$target" != arm64 ] || ! [[ $step =~ ^(build|test|package)$ ]]; then
  echo "usage: scripts/cross.sh arm64 [build|test|package]" >&2
  exit 2
fi

grimble_ensure_deps
status=0
grimble_ensure_arm64 "${GRIMBLE_ARM64_PACKAGES[@]}" "${GRIMBLE_ARM64_TEST_PACKAGES[@]}" || status=$?
[ "$status" -eq 0 ] || exit 1

cmake --preset arm64 >/dev/null
cmake --build --preset arm64

case $step in
  test)
    start=$SECONDS
    ctest --preset arm64 -j "$(nproc)"
    echo "The arm64 suite under qemu took $((SECONDS - start)) s on $(nproc) cores"
    ;;
  package)
    (cd build/arm64 && cpack -G DEB)
    deb=$(ls -t build/arm64/grimblewheel_*_arm64.deb | head -n 1)
    echo "Package: $deb"
    lintian --info "$deb"
    ;;
esac
