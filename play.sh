#!/usr/bin/env bash
# The game from a clone: builds the release game and its data files (only
# what changed), then runs it with the arguments given, in the folder it
# was started from. With none it opens the window.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(
  cd "$here"
  source scripts/deps.sh
  grimble_ensure_game_deps
  cmake --preset release >/dev/null
  # The build's own lines only when it fails: the game's output is the game's.
  if ! log=$(cmake --build --preset release --target grimblewheel grimble_data 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
  fi
)
data=(--data "$here/build/release/data")
for arg in "$@"; do [ "$arg" = --data ] && data=(); done
exec "$here/build/release/grimblewheel" "${data[@]}" "$@"
