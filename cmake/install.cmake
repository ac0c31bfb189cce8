# What `cmake --install` puts under the prefix: the program, its data, the
# desktop entry with its icons and metainfo, the manual page. Nothing here
# is ever written by the game, so installing again never touches a player's
# table (that lives in $XDG_DATA_HOME/grimblewheel, see the README).

# Who publishes the package sets these; left empty, the homepage and the
# screenshots are left out of what is installed, never made up.
set(GRIMBLE_APP_ID grimblewheel CACHE STRING
  "The desktop and AppStream id (a reverse domain name where the project has one)")
set(GRIMBLE_HOMEPAGE "" CACHE STRING "The project's homepage (empty: none is named)")
set(GRIMBLE_SCREENSHOT_URL "" CACHE STRING
  "Where docs/images/ of this source is published (empty: no screenshots are named)")
# The project publishes no address: the default's domain is one that can
# never be reached (.invalid is reserved for that), so no one is mailed by
# mistake.
set(GRIMBLE_MAINTAINER "The Grimblewheel authors <authors@grimblewheel.invalid>" CACHE STRING
  "The package's maintainer, as Name <mail>")
set(GRIMBLE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(GRIMBLE_ICON_SPRITE 1)  # the player's car in the city's sheet

install(TARGETS grimblewheel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${GRIMBLE_DATA_OUTPUTS} DESTINATION ${GRIMBLE_DATA_INSTALL_DIR})

# Icons: the car drawn from the game's own sheet, every size of the theme.
if(TARGET grimble-assets)
  set(GRIMBLE_ICON_OUTPUTS "")
  foreach(size ${GRIMBLE_ICON_SIZES})
    set(dir ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
    set(icon ${dir}/${GRIMBLE_ICON_NAME}.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND grimble-assets icon ${CMAKE_BINARY_DIR}/data/grimble.put default
              ${GRIMBLE_ICON_SPRITE} ${size} ${icon}
      DEPENDS grimble-assets ${CMAKE_BINARY_DIR}/data/grimble.put
      VERBATIM)
    list(APPEND GRIMBLE_ICON_OUTPUTS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(grimble_icons ALL DEPENDS ${GRIMBLE_ICON_OUTPUTS})
endif()

# The metainfo's optional parts, written only when there is something true to say.
set(GRIMBLE_METAINFO_URL "")
if(GRIMBLE_HOMEPAGE)
  set(GRIMBLE_METAINFO_URL "\n  <url type=\"homepage\">${GRIMBLE_HOMEPAGE}</url>")
endif()
set(GRIMBLE_METAINFO_SCREENSHOTS "")
if(GRIMBLE_SCREENSHOT_URL)
  set(shots "title:The title screen with its menu" "game:A game in the city"
    "options:The options menu" "help:Page 1 of the help" "highscores:The highscore table")
  set(type " type=\"default\"")
  string(APPEND GRIMBLE_METAINFO_SCREENSHOTS "\n  <screenshots>")
  foreach(shot ${shots})
    string(REPLACE ":" ";" parts "${shot}")
    list(GET parts 0 file)
    list(GET parts 1 caption)
    string(APPEND GRIMBLE_METAINFO_SCREENSHOTS "\n    <screenshot${type}>\n"
      "      <caption>${caption}</caption>\n"
      "      <image>${GRIMBLE_SCREENSHOT_URL}/${file}.png</image>\n    </screenshot>")
    set(type "")
  endforeach()
  string(APPEND GRIMBLE_METAINFO_SCREENSHOTS "\n  </screenshots>")
endif()

configure_file(${CMAKE_SOURCE_DIR}/dist/grimblewheel.desktop.in
  ${CMAKE_BINARY_DIR}/dist/${GRIMBLE_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/grimblewheel.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/dist/${GRIMBLE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${GRIMBLE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${GRIMBLE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages are installed compressed, as Debian wants them.
find_program(GZIP gzip REQUIRED)
set(GRIMBLE_MAN_PAGE ${CMAKE_BINARY_DIR}/dist/grimblewheel.6.gz)
add_custom_command(
  OUTPUT ${GRIMBLE_MAN_PAGE}
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/dist/grimblewheel.6 > ${GRIMBLE_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/grimblewheel.6)
set(GRIMBLE_CHANGELOG ${CMAKE_BINARY_DIR}/dist/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${GRIMBLE_CHANGELOG}
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/dist/changelog > ${GRIMBLE_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog)
add_custom_target(grimble_docs ALL DEPENDS ${GRIMBLE_MAN_PAGE} ${GRIMBLE_CHANGELOG})
install(FILES ${GRIMBLE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${GRIMBLE_CHANGELOG}
  ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links and pictures point into docs/.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cmake --build BUILD --target uninstall` removes what the last install
# wrote (install_manifest.txt) and the folders that leaves empty; the
# player's files are not in the manifest and stay.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)
