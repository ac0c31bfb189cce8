#!/usr/bin/env bash
# A Windows user whose name has letters beyond ASCII: the user's roaming
# AppData folder (moved for the test through the registry, as Windows keeps
# it) and the folder the game was unpacked into both carry such a name. A
# scripted game started without --data finds its data beside the program,
# reads the player's table from %APPDATA%\Grimblewheel and saves the new one
# there, the same table the amd64 build saves from the same game.
#
#   tests/windows/unicode_user_under_wine.sh BUILD NATIVE
#
# BUILD is a Windows build (grimblewheel.exe, data/), NATIVE the amd64
# program. The prefix's AppData is put back however the test ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
native=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
run=$here/scripts/cross/wine_run.sh
prefix=${GRIMBLE_WINEPREFIX:-$here/build/wine}
work=$build/unicode-test
user='Zoë Łukasz Дмитрий 東京'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
rm -rf "$work" && mkdir -p "$work/native/data" "$work/Spiele $user"

was=$("$run" reg query "$key" /v AppData | tr -d '\r' | sed -n 's/^ *AppData *REG_EXPAND_SZ *//p')
[ -n "$was" ] || { echo "unicode_user_under_wine: no AppData in the prefix" >&2; exit 1; }
restore() { "$run" reg add "$key" /v AppData /t REG_EXPAND_SZ /d "$was" /f >/dev/null; }
trap restore EXIT
roaming="C:\\users\\$user\\AppData\\Roaming"
"$run" reg add "$key" /v AppData /t REG_EXPAND_SZ /d "$roaming" /f >/dev/null
appdata=$prefix/drive_c/users/$user/AppData/Roaming/Grimblewheel

# The player's table: one any score enters.
printf 'Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n' >"$work/low_table.dat"
rm -rf "$appdata" && mkdir -p "$appdata"
cp "$work/low_table.dat" "$appdata/HIGHSCOR.dat"
unpacked="$work/Spiele $user"
cp "$build/grimblewheel.exe" "$unpacked/"
cp -r "$build/data" "$unpacked/"
touch "$work/unpacked.stamp"
script=$here/tests/scripts/cross_highscore.txt
(cd "$work" && "$run" "$unpacked/grimblewheel.exe" --headless --script "$script" >/dev/null)

cp "$build"/data/* "$work/native/data/"
cp "$work/low_table.dat" "$work/native/data/HIGHSCOR.dat"
(cd "$work/native" && "$native" --headless --data data --script "$script" >/dev/null)
fail() {
  echo "unicode_user_under_wine: $*" >&2
  exit 1
}
cmp -s "$work/low_table.dat" "$work/native/data/HIGHSCOR.dat" && fail "the game saved no new table"
cmp -s "$appdata/HIGHSCOR.dat" "$work/native/data/HIGHSCOR.dat" ||
  fail "the table in $appdata is not the one the amd64 build saved"
leftover=$(find "$unpacked" -newer "$work/unpacked.stamp" | head -n 1)
[ -z "$leftover" ] || fail "the game wrote $leftover beside itself"
echo "unicode_user_under_wine: a user named '$user' gets the table saved in %APPDATA%\\Grimblewheel"
