#!/usr/bin/env bash
# Makes sure the build dependencies are installed. Sourced by play.sh and
# test.sh; needs nothing but bash and Debian's package tools.
# dpkg-dev, lintian, desktop-file-utils and appstream check the package and
# the desktop files in the tests.
GRIMBLE_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  dpkg-dev lintian desktop-file-utils appstream)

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
  local missing
  missing=$(grimble_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $missing"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null || {
      echo "grimblewheel: apt-get install failed" >&2
      exit 1
    }
  else
    echo "Missing build dependencies. Run:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    exit 1
  fi
}
