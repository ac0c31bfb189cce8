#!/usr/bin/env bash
# Packs the Windows build into the zip a player unpacks and double-clicks,
# then unpacks it and plays it under Wine:
#
#   scripts/package/windows_package.sh BUILD   (a build of the windows preset)
#
# BUILD/grimblewheel-VERSION-windows-x64.zip holds one folder with the
# program (static: it needs only Windows' own DLLs), its data, README.txt
# for players, LICENSE.txt and the licences of what the program contains
# (SDL2, libpng, zlib, the MinGW-w64 runtime and GCC's).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=grimblewheel-$version-windows-x64
stage=$build/package/$name
src=$here/build/windows-libs/src
rm -rf "$build/package" && mkdir -p "$stage/data" "$stage/licenses"

x86_64-w64-mingw32-strip -o "$stage/grimblewheel.exe" "$build/grimblewheel.exe"
cp "$build"/data/* "$stage/data/"
# Windows' own editors show LF-only text on one line in older versions.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
crlf "$here/dist/windows/README.txt" "$stage/README.txt"
crlf "$here/LICENSE" "$stage/LICENSE.txt"
crlf "$(ls -d "$src"/libsdl2-*/)LICENSE.txt" "$stage/licenses/SDL2.txt"
crlf "$(ls -d "$src"/libpng1.6-*/)LICENSE" "$stage/licenses/libpng.txt"
crlf "$(ls -d "$src"/zlib-*/)LICENSE" "$stage/licenses/zlib.txt"
crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64.txt"
crlf /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$stage/licenses/gcc-runtime.txt"

# The program needs no DLL but Windows' own.
imports=$(x86_64-w64-mingw32-objdump -p "$stage/grimblewheel.exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
for dll in $imports; do
  case ${dll,,} in
    advapi32.dll | gdi32.dll | imm32.dll | kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | \
      setupapi.dll | shell32.dll | user32.dll | version.dll | winmm.dll) ;;
    *)
      echo "windows_package: the program needs $dll, which Windows does not bring" >&2
      exit 1
      ;;
  esac
done

zip_file=$build/$name.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -X -r "$zip_file" "$name")
echo "Package: $zip_file ($(du -k "$zip_file" | cut -f1) KiB)"

# Unpacked elsewhere and started from another folder, as a double-click
# would: the data beside the program are found, the saves go to the user's
# folder, and nothing is written next to the program.
check=$build/package-check
rm -rf "$check" && mkdir -p "$check/elsewhere"
(cd "$check" && unzip -q "$zip_file")
before=$(cd "$check/$name" && find . -type f | sort | xargs md5sum)
(cd "$check/elsewhere" && "$here/scripts/cross/wine_run.sh" "$check/$name/grimblewheel.exe" --headless \
  --script "$here/tests/scripts/screens_highscore_game.txt" --trace trace.jsonl >/dev/null)
after=$(cd "$check/$name" && find . -type f | sort | xargs md5sum)
[ "$before" = "$after" ] || {
  echo "windows_package: the unpacked program wrote next to itself" >&2
  exit 1
}
"$here/tests/windows/window_under_wine.sh" "$check/$name" "$check/window-test"
echo "windows_package: $name.zip unpacks and plays under Wine"
