# Removes the files that the last `cmake --install` wrote, as its
# install_manifest.txt lists them, then the game's own folders that are
# left empty. Run as: cmake -DMANIFEST=.../install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist (run cmake --install first)")
endif()
file(STRINGS "${MANIFEST}" installed)
set(folders "")
foreach(file ${installed})
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder ${folders})
  # Only folders of the game's own name: share/, bin/ and the icon theme
  # belong to everyone who installs there.
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "grimblewheel" AND IS_DIRECTORY "${folder}")
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(NOT left)
      message(STATUS "Removing ${folder}/")
      file(REMOVE_RECURSE "${folder}")  # empty: only the folder itself goes
    endif()
  endif()
endforeach()
