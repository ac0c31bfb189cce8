#!/usr/bin/env bash
# Builds the browser version into build/web/site and serves it on
# http://127.0.0.1:8080/ (another port: ./web.sh PORT; another address:
# ./web.sh --host ADDR [PORT], which shows the page to the whole network).
# The folder is a set of static files that any web server can host.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
grimble_ensure_game_deps
grimble_ensure_packages "${GRIMBLE_WEB_PACKAGES[@]}" || exit 1
# The data files come from the native build's asset tool.
cmake --preset release >/dev/null
cmake --build --preset release --target grimble_data grimble_icons
grimble_build_web "$PWD/build/release/data"
host=()
if [ "${1:-}" = "--host" ]; then
  [ -n "${2:-}" ] || { echo "usage: ./web.sh [--host ADDR] [PORT]" >&2; exit 2; }
  host=(--host "$2")
  shift 2
  echo "web.sh: the page is open to everyone who can reach $2; stop it with Ctrl+C" >&2
fi
exec node web/serve.mjs build/web/site "${1:-8080}" "${host[@]}"
