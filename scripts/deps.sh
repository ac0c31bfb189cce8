#!/usr/bin/env bash
# Makes sure the build dependencies are installed. Sourced by play.sh and
# test.sh; needs nothing but bash and Debian's package tools.
# dpkg-dev, lintian, desktop-file-utils and appstream check the package and
# the desktop files in the tests; git lists the tree that the docs' commands
# run in. The world table's server (board/) needs
# Boost (Beast), nlohmann-json, SQLite, libpq and OpenSSL; its HTTP tests run
# on Node.
# What the game alone needs (./play.sh); the rest is for the tests, the
# packages and the board.
GRIMBLE_GAME_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev)
GRIMBLE_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool openbox
  dpkg-dev lintian desktop-file-utils appstream git
  libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libseccomp-dev nodejs)
# The board's tests with PostgreSQL start a throw-away cluster of its own;
# others put nginx in front and check /metrics with prometheus's promtool;
# the backup's test uses the sqlite3 shell; the lease test and the chaos
# script cut a link with a network namespace and nftables.
GRIMBLE_BOARD_TEST_PACKAGES=(postgresql nginx prometheus sqlite3 iproute2 nftables)
# scripts/measure/board_load.sh measures reads with wrk beside nginx.
GRIMBLE_BOARD_LOAD_PACKAGES=(wrk nginx)

grimble_missing_packages() {
  local missing=() p
  for p in "${GRIMBLE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

grimble_ensure_deps() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "grimblewheel: not a Debian system; install a C++20 compiler, CMake, Ninja, SDL2, libpng, GoogleTest and Google Benchmark yourself." >&2
    return 0
  fi
  GRIMBLE_WHAT="build dependencies" grimble_ensure_packages "${GRIMBLE_PACKAGES[@]}" || exit 1
}

grimble_ensure_game_deps() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "grimblewheel: not a Debian system; install a C++20 compiler, CMake, Ninja, SDL2 and libpng yourself." >&2
    return 0
  fi
  GRIMBLE_WHAT="the game's build dependencies" grimble_ensure_packages "${GRIMBLE_GAME_PACKAGES[@]}" || exit 1
}

# The browser version: Debian's Emscripten builds it; the browser tests
# drive Debian's Chromium through playwright-core from npm.
GRIMBLE_WEB_PACKAGES=(emscripten node-acorn nodejs)
GRIMBLE_WEB_TEST_PACKAGES=(chromium)
# Node's own packages bring npm with them; Debian's come without.
command -v npm >/dev/null 2>&1 || GRIMBLE_WEB_TEST_PACKAGES+=(npm)

# Installs the packages given, as root; otherwise prints the one command and
# returns 1. Returns 2 if apt-get fails. GRIMBLE_WHAT names them in the hint.
grimble_ensure_packages() {
  command -v dpkg-query >/dev/null 2>&1 || return 1
  local GRIMBLE_PACKAGES=("$@") missing
  missing=$(grimble_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $missing"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null || {
      echo "grimblewheel: apt-get install failed" >&2
      return 2
    }
  else
    echo "Missing ${GRIMBLE_WHAT:-packages for the browser version}. Run:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
}

# The test driver's Node packages, from package-lock.json, into tests/web.
grimble_ensure_node_modules() {
  local dir=tests/web
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
    [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || return 1
  fi
}

# Builds the browser version into build/web with the data of a native build.
grimble_build_web() {
  local data=$1
  cmake --preset web -DGRIMBLE_WEB_DATA_FROM="$data" >/dev/null && cmake --build --preset web
}

# The arm64 build: Debian's cross compiler, the :arm64 libraries beside the
# build machine's own (multiarch), and qemu-user to run what it builds. The
# game alone needs the first list; its tests and benchmarks the second too.
GRIMBLE_ARM64_PACKAGES=(g++-aarch64-linux-gnu libsdl2-dev:arm64 libpng-dev:arm64 qemu-user-static)
GRIMBLE_ARM64_TEST_PACKAGES=(crossbuild-essential-arm64 libgtest-dev:arm64 libgmock-dev:arm64
  libbenchmark-dev:arm64)

# The Windows build: Debian's MinGW-w64 compiler (POSIX threads), the tools
# that build SDL2, libpng and zlib from Debian's source packages
# (scripts/cross/windows_libs.sh), Wine to run what it builds, zip to pack it.
GRIMBLE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 make dpkg-dev
  debian-archive-keyring wine wine64 zip unzip)

# Adds the arm64 architecture to dpkg (as root) and installs the packages
# given. Returns like grimble_ensure_packages: 1 when they cannot be
# installed here (not Debian, not root), 2 when apt-get fails.
grimble_ensure_arm64() {
  command -v dpkg >/dev/null 2>&1 || return 1
  if [ "$(dpkg --print-architecture)" != arm64 ] &&
    ! dpkg --print-foreign-architectures | grep -qx arm64; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The arm64 build needs the arm64 architecture and its packages. Run:" >&2
      echo "  sudo dpkg --add-architecture arm64 && sudo apt-get update &&" \
        "sudo apt-get install -y $*" >&2
      return 1
    fi
    dpkg --add-architecture arm64 || return 2
  fi
  GRIMBLE_WHAT="packages for the arm64 build" grimble_ensure_packages "$@"
}
