#!/usr/bin/env bash
# Builds the release build and packs it as a Debian package
# (build/release/grimblewheel_VERSION_ARCH.deb), then checks it with lintian
# when that is installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
grimble_ensure_deps
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB)
deb=$(ls -t build/release/grimblewheel_*.deb | head -n 1)
echo "Package: $deb"
if command -v lintian >/dev/null 2>&1; then
  lintian --info "$deb"
else
  echo "lintian is not installed; skipped the check"
fi
