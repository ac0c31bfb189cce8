# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# compiler, g++-mingw-w64-x86-64-posix). SDL2, libpng and zlib are built
# from Debian's source packages into build/windows-libs/prefix by
# scripts/cross/windows_libs.sh and linked statically: the program needs no DLL of
# ours. The programs built run here under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GRIMBLE_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${GRIMBLE_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRIMBLE_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GRIMBLE_TRIPLE}-windres)

get_filename_component(GRIMBLE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(GRIMBLE_WINDOWS_LIBS ${GRIMBLE_SOURCE}/build/windows-libs/prefix)

# The libraries in our own prefix and MinGW's; programs on the build machine.
set(CMAKE_FIND_ROOT_PATH ${GRIMBLE_WINDOWS_LIBS} /usr/${GRIMBLE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${GRIMBLE_WINDOWS_LIBS})
# Static archives, not the import libraries of DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Every Windows program the build and the tests run (the asset tool, the
# tests, the game they start) goes through Wine, in a prefix of the build's.
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRIMBLE_SOURCE}/scripts/cross/wine_run.sh)
