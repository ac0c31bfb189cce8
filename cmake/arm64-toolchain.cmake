# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (crossbuild-essential-arm64) and its multiarch :arm64 libraries. The
# programs built run here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRIMBLE_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${GRIMBLE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GRIMBLE_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${GRIMBLE_TRIPLE})

# Multiarch puts the arm64 libraries beside the build machine's under /usr:
# look in the arm64 folders for libraries and packages, in /usr for
# headers, and on the build machine for programs.
set(CMAKE_FIND_ROOT_PATH /usr/${GRIMBLE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GRIMBLE_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# Every arm64 program the build and the tests run (the asset tool, the
# tests, the game they start) goes through the emulator. Its loader and
# libraries are the multiarch ones of the :arm64 packages, under / : the
# cross compiler's copy below /usr/${GRIMBLE_TRIPLE} holds a loader of an
# older glibc release than the multiarch libc.so.6 it would load, and a
# program started with that pair never returns from fork() in the child.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static;-L;/)

# The Debian package is for arm64, and dpkg-shlibdeps must read the arm64
# libraries' symbols.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
