#!/usr/bin/env bash
# Builds and starts the world table's server on http://127.0.0.1:8090/
# (another port: ./board.sh PORT), with the page (built as ./web.sh does)
# and the API on one origin, and an SQLite store in build/board/.
# Other options go to the server: ./board.sh 8090 --db postgresql://...
# (see docs/board.md).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
grimble_ensure_deps
cmake --preset release >/dev/null
cmake --build --preset release --target grimblewheel-board grimble_data
if grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}"; then
  grimble_build_web "$PWD/build/release/data"
else
  echo "board: the page is not built (the packages above are missing); the API works without it" >&2
fi
port=${1:-8090}
shift || true
mkdir -p build/board
exec build/release/board/grimblewheel-board --port "$port" --db build/board/board.sqlite \
  --site build/web/site --data build/release/data "$@"
