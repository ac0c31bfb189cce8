# Removes the files that the last `cmake --install` wrote, as its
# install_manifest.txt lists them, then the folders that leaves empty.
# Run as: cmake -DMANIFEST=.../install_manifest.txt -P uninstall.cmake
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
# The folders left empty go too, from the deepest up, but not the prefix's
# own two levels (bin/, share/, share/icons/, share/man/ ...): those belong
# to everyone who installs there. The prefix is the one the program was
# installed under.
set(prefix "")
foreach(file ${installed})
  if(file MATCHES "^(.*)/(bin|games)/grimblewheel$")
    set(prefix "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(emptied "")
if(prefix)
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${prefix}")
  foreach(folder ${folders})
    while(folder MATCHES "^${pattern}/[^/]+/[^/]+/")
      list(APPEND emptied "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES emptied)
  # A folder's path is longer than its parent's: sorted backwards, the
  # folder comes first.
  list(SORT emptied ORDER DESCENDING)
endif()
set(folders ${emptied})
foreach(folder ${folders})
  if(IS_DIRECTORY "${folder}")
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(NOT left)
      message(STATUS "Removing ${folder}/")
      file(REMOVE_RECURSE "${folder}")  # empty: only the folder itself goes
    endif()
  endif()
endforeach()
