#!/usr/bin/env bash
# Fuzzes every reader of outside input with libFuzzer under the sanitizers.
#   scripts/check/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 600); TARGETs default to all of tests/fuzz.
# Each target starts from its saved corpus and the game's own data files;
# inputs that crash are kept in build/fuzz/artifacts/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
GRIMBLE_PACKAGES+=(clang libclang-rt-14-dev)
grimble_ensure_deps

seconds=${1:-600}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    [ "$name" = fuzz_support ] && continue
    targets+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy
status=0
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  artifacts=build/fuzz/artifacts/$t
  mkdir -p "$work" "$artifacts"
  [ -d "tests/fuzz/corpus/$t" ] && cp -n tests/fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  cp -n build/fuzz/data/* "$work"/ 2>/dev/null || true
  echo "== $t: ${seconds}s"
  if build/fuzz/tests/fuzz/fuzz_"$t" "$work" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 \
      >"build/fuzz/$t.log" 2>&1; then
    echo "   ok: $(grep -a "stat::number_of_executed_units" "build/fuzz/$t.log" | awk "{print \$2}") runs," \
      "corpus $(ls "$work" | wc -l) inputs"
  else
    status=1
    echo "   FOUND a fault: see build/fuzz/$t.log and $artifacts/"
  fi
done
exit $status
