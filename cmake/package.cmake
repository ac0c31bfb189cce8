# The Debian package: `cpack -G DEB` in the release build (or
# scripts/package/package.sh) packs what cmake/install.cmake installs, under /usr.
set(CPACK_PACKAGE_NAME grimblewheel)
set(CPACK_PACKAGE_VENDOR "The Grimblewheel authors")
set(CPACK_PACKAGE_CONTACT "${GRIMBLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "top-down action game with a remote-controlled car")
set(CPACK_PACKAGE_DESCRIPTION
  "Grimblewheel is a small action game in the style of the DOS era, with VGA\n"
  "colours and PC speaker sound: you steer a remote-controlled car over a\n"
  "top-down map and run over the enemies that walk towards your hero, who\n"
  "stands still. Keep the car off the hero, lay mines and watch out for\n"
  "grenades. The four best scores are kept.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_layout.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(GRIMBLE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GRIMBLE_HOMEPAGE}")
endif()
# The runtime libraries the program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
