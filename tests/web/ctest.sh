#!/bin/sh
# One browser suite as ctest runs it: node with the suite's arguments, when
# the page is built (the web preset: scripts/deps.sh's grimble_build_web) and
# the suite's packages are installed (grimble_ensure_node_modules); without
# them it says so and ends with 77, which ctest counts as skipped.
#   tests/web/ctest.sh SITE_DIR SUITE.mjs ARGS...
site=$1
shift
here=$(dirname "$0")
if [ ! -f "$site/index.html" ]; then
  echo "SKIPPED: no page at $site (build it with the web preset)"
  exit 77
fi
if [ ! -f "$here/node_modules/.package-lock.json" ]; then
  echo "SKIPPED: no $here/node_modules (npm ci in tests/web)"
  exit 77
fi
exec node "$@"
