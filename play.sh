#!/usr/bin/env bash
# Builds the release game with its data files and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
grimble_ensure_deps
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/grimblewheel --data build/release/data "$@"
