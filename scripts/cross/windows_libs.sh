#!/usr/bin/env bash
# The libraries the Windows game links statically, cross-built with MinGW-w64
# from Debian's own source packages at the versions the Linux build uses:
#
#   scripts/cross/windows_libs.sh DIR      zlib, libpng and SDL2 into DIR/prefix
#
# The sources come through apt's source mechanism with a deb-src list kept
# in DIR/apt (nothing else is downloaded, and the system's lists are left as
# they are). Each library is built once per version: a second run rebuilds
# only what changed.
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$dir/prefix
host=x86_64-w64-mingw32
jobs=$(nproc)
mkdir -p "$prefix" "$dir/src" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"

# The version of the source package the Linux build's library comes from.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1:$(dpkg --print-architecture)"
}

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$dir/apt/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
  -o APT::Sandbox::User=root -qq)
lists_fetched=0

# Unpacks source package NAME at VERSION into DIR/src (once) and prints
# its folder.
fetch() {
  local name=$1 version=$2 upstream
  upstream=${version#*:}
  upstream=${upstream%-*}
  local folder=$dir/src/$name-$upstream
  if [ ! -f "$folder/.unpacked-$version" ]; then
    if [ "$lists_fetched" -eq 0 ]; then
      apt-get "${apt_options[@]}" update >&2
      lists_fetched=1
    fi
    rm -rf "$folder"
    (cd "$dir/src" && apt-get "${apt_options[@]}" source "$name=$version" >&2)
    touch "$folder/.unpacked-$version"
  fi
  echo "$folder"
}

# Runs the rest of the line unless the stamp STAMP is there; then leaves it.
once() {
  local stamp=$prefix/.built-$1
  shift
  [ -f "$stamp" ] && return 0
  "$@"
  touch "$stamp"
}

build_zlib() {
  local src=$1
  rm -rf "$dir/zlib-build" && cp -r "$src" "$dir/zlib-build"
  (cd "$dir/zlib-build" &&
    CHOST=$host CFLAGS="-O2" ./configure --static --prefix="$prefix" >/dev/null &&
    make -j "$jobs" libz.a >/dev/null && make install >/dev/null)
}

build_libpng() {
  local src=$1
  rm -rf "$dir/libpng-build" && mkdir -p "$dir/libpng-build"
  (cd "$dir/libpng-build" &&
    "$src/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null &&
    make -j "$jobs" >/dev/null && make install >/dev/null)
}

build_sdl2() {
  local src=$1
  rm -rf "$dir/sdl2-build" && mkdir -p "$dir/sdl2-build"
  (cd "$dir/sdl2-build" &&
    "$src/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static >/dev/null &&
    make -j "$jobs" >/dev/null && make install >/dev/null)
}

# GoogleTest for the unit tests under Wine, from the sources Debian's
# libgtest-dev ships in /usr/src/googletest.
build_googletest() {
  rm -rf "$dir/googletest-build"
  cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$host-gcc-posix \
    -DCMAKE_CXX_COMPILER=$host-g++-posix -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$dir/googletest-build" >/dev/null
  cmake --install "$dir/googletest-build" >/dev/null
}

zlib_version=$(source_version zlib1g-dev)
png_version=$(source_version libpng-dev)
sdl_version=$(source_version libsdl2-dev)
once "zlib-$zlib_version" build_zlib "$(fetch zlib "$zlib_version")"
once "libpng-$png_version" build_libpng "$(fetch libpng1.6 "$png_version")"
once "sdl2-$sdl_version" build_sdl2 "$(fetch libsdl2 "$sdl_version")"
if [ "${GRIMBLE_WINDOWS_TESTS:-1}" = 1 ]; then
  gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
  once "googletest-$gtest_version" build_googletest
fi
echo "windows_libs: zlib $zlib_version, libpng $png_version, SDL2 $sdl_version in $prefix"
