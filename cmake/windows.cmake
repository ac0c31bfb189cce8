# The Windows build's libraries, under the names the rest of the build
# uses: SDL2 and libpng (with zlib) as static archives from
# build/windows-libs/prefix, and the whole program linked statically, so
# that it imports only Windows' own DLLs.
enable_language(RC)
find_package(SDL2 REQUIRED CONFIG)
find_package(PNG REQUIRED)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
# The program's main is its own (src/windows_main.cpp reads the command line
# in UTF-16), so SDL must not rename it.
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
add_link_options(-static)

# The data beside the program: grimblewheel.exe and data\ in one folder.
set(GRIMBLE_WINDOWS_DATA_FROM_PROGRAM data)

# The program's resources: the car's icon at the sizes Windows shows
# (drawn by the asset tool, see cmake/install.cmake), the version, the
# manifest.
set(GRIMBLE_WINDOWS_ICO ${CMAKE_BINARY_DIR}/grimblewheel.ico)
set(GRIMBLE_WINDOWS_ICO_SIZES 16 32 48 256)
set(icon_entries "")
set(icon_files "")
foreach(size ${GRIMBLE_WINDOWS_ICO_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/grimblewheel.png)
  list(APPEND icon_entries ${size}:${png})
  list(APPEND icon_files ${png})
endforeach()
add_custom_command(
  OUTPUT ${GRIMBLE_WINDOWS_ICO}
  COMMAND ${CMAKE_SOURCE_DIR}/src/host/windows/resources/ico_from_png.sh ${GRIMBLE_WINDOWS_ICO}
          ${icon_entries}
  DEPENDS ${icon_files} ${CMAKE_SOURCE_DIR}/src/host/windows/resources/ico_from_png.sh
  VERBATIM)
add_custom_target(grimble_windows_icon DEPENDS ${GRIMBLE_WINDOWS_ICO})
string(REPLACE "." "," GRIMBLE_VERSION_WORDS "${PROJECT_VERSION}.0.0")
set(GRIMBLE_WINDOWS_RC ${CMAKE_BINARY_DIR}/grimblewheel.rc)
configure_file(${CMAKE_SOURCE_DIR}/src/host/windows/resources/grimblewheel.rc.in
  ${GRIMBLE_WINDOWS_RC} @ONLY)

# MinGW's GCC 12 sees a vector in a test freed at an offset when it
# optimises (a false warning, as with -Wrestrict above).
add_compile_options(-Wno-free-nonheap-object)
