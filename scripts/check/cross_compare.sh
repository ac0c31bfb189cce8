#!/usr/bin/env bash
# Plays the same scripted games on two builds of the game and compares
# everything they leave byte for byte: trace, shots, WAV, recording and the
# highscore table the game wrote. Then replays each build's recordings on
# the other build and compares those traces, WAVs and tables too.
#
#   scripts/check/cross_compare.sh [--table FILE] WORK 'PROGRAM A' 'PROGRAM B' DATA SCRIPT...
#
# With --table, every game starts with FILE as its highscore table.
# A program is a command line with absolute paths (e.g. 'qemu-aarch64-static -L
# /usr/aarch64-linux-gnu build/arm64/grimblewheel'); DATA is a data folder
# both read (the data files of the two builds are compared beforehand by
# the caller when it matters). Exits 1 on the first difference, naming it.
set -euo pipefail
table=
if [ "${1:-}" = --table ]; then
  table=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  shift 2
fi
work=$1 a=$2 b=$3 data=$4
shift 4
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
data=$(cd "$data" && pwd)

# One scripted game in DIR by PROGRAM; the data are copied so that the table
# the game writes beside them is its own.
play() {
  local program=$1 dir=$2 script=$3
  mkdir -p "$dir/data"
  cp "$data"/* "$dir/data/"
  [ -z "$table" ] || cp "$table" "$dir/data/HIGHSCOR.dat"
  (cd "$dir" && $program --headless --data data --script "$script" --trace trace.jsonl \
    --wav sound.wav --record game.gwrec >stdout.txt 2>stderr.txt) || {
    echo "cross_compare: $program failed on $script:" >&2
    cat "$dir/stderr.txt" >&2
    return 1
  }
}

# Replays RECORDING by PROGRAM into DIR.
replay() {
  local program=$1 dir=$2 recording=$3
  mkdir -p "$dir/saves"
  (cd "$dir" && $program --headless --replay "$recording" --saves saves --trace trace.jsonl \
    --wav sound.wav >stdout.txt 2>stderr.txt) || {
    echo "cross_compare: $program failed to replay $recording:" >&2
    cat "$dir/stderr.txt" >&2
    return 1
  }
}

# Every file under the two folders the same, and the same files in each.
same() {
  local left=$1 right=$2 what=$3
  if ! diff -r -q "$left" "$right" >"$work/diff.txt"; then
    echo "cross_compare: $what differs between the builds:" >&2
    cat "$work/diff.txt" >&2
    return 1
  fi
}

games=0
for script in "$@"; do
  script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
  name=$(basename "$script" .txt)
  play "$a" "$work/a/$name" "$script"
  play "$b" "$work/b/$name" "$script"
  same "$work/a/$name" "$work/b/$name" "$name"
  # The other build's recording gives the first one's game again.
  replay "$a" "$work/a-replays-b/$name" "$work/b/$name/game.gwrec"
  replay "$b" "$work/b-replays-a/$name" "$work/a/$name/game.gwrec"
  same "$work/a-replays-b/$name" "$work/b-replays-a/$name" "the replay of $name"
  cmp -s "$work/a/$name/trace.jsonl" "$work/b-replays-a/$name/trace.jsonl" || {
    echo "cross_compare: the replay of $name on the second build is not the game recorded" >&2
    exit 1
  }
  cmp -s "$work/a/$name/sound.wav" "$work/b-replays-a/$name/sound.wav" || {
    echo "cross_compare: the replay of $name on the second build does not sound the same" >&2
    exit 1
  }
  if [ -f "$work/b-replays-a/$name/saves/HIGHSCOR.dat" ] &&
    ! cmp -s "$work/a/$name/data/HIGHSCOR.dat" "$work/b-replays-a/$name/saves/HIGHSCOR.dat"; then
    echo "cross_compare: the replay of $name on the second build saves another table" >&2
    exit 1
  fi
  games=$((games + 1))
done
echo "cross_compare: $games scripted games and their cross replays byte-identical on both builds"
