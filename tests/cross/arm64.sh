#!/bin/sh
# The same game on arm64 under qemu-user: the data its asset tool compiled,
# and the traces, shots, sound, recordings and tables of a handful of
# scripted games, equal to this build's byte for byte; each build replays the
# other's recordings. Skipped (77) when the arm64 build is not there.
#   tests/cross/arm64.sh SOURCE_DIR THIS_BUILD ARM64_BUILD WORK
set -eu
source=$1 this=$2 arm=$3 work=$4
if [ ! -x "$arm/grimblewheel" ] || ! command -v qemu-aarch64-static >/dev/null; then
  echo "SKIPPED: no arm64 build at $arm or no qemu-aarch64-static (cmake --preset arm64-game)"
  exit 77
fi
diff -r -q "$this/data" "$arm/data"
mkdir -p "$work"
printf 'Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n' >"$work/low_table.dat"
cd "$source"
s=tests/scripts
exec scripts/check/cross_compare.sh --table "$work/low_table.dat" "$work/compare" "$this/grimblewheel" \
  "qemu-aarch64-static -L / $arm/grimblewheel" "$this/data" \
  $s/cross_highscore.txt $s/city_hero_caught.txt $s/remulac_run_over_hero.txt \
  $s/quit_and_resume.txt $s/screens_readme_shots.txt $s/pace_and_sound.txt
