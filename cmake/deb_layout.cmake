# Run by CPack on the staged /usr tree before it packs it: Debian keeps the
# programs of games in /usr/games. The program finds its data and icon from
# its own folder one level below the prefix, so either folder works.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
if(NOT EXISTS "${staged}/bin/grimblewheel")
  message(FATAL_ERROR "no ${staged}/bin/grimblewheel to move")
endif()
file(MAKE_DIRECTORY "${staged}/games")
file(RENAME "${staged}/bin/grimblewheel" "${staged}/games/grimblewheel")
file(REMOVE_RECURSE "${staged}/bin")
