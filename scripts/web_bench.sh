#!/usr/bin/env bash
# Measures the browser version: download size, load to the first picture in
# headless Chromium, and the busy time demo in the page against the native
# release build. Extra argument: the number of runs (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
grimble_ensure_deps
grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}" "${GRIMBLE_WEB_TEST_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release
grimble_build_web "$PWD/build/release/data"
grimble_ensure_node_modules
node tests/web/measure.mjs build/web/site build/release/grimblewheel build/release/data "$@"
