# The tiers of the tests (docs/testing.md): `grimble_tier(LABEL)` gives every
# test of the calling folder the ctest label LABEL, those its GoogleTest
# programs report and those it adds itself (the folder's own label property
# misses the tests that run in a folder of their own).
include_guard(GLOBAL)

function(grimble_label_folder_tests label)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES LABELS ${label})
  endif()
endfunction()

macro(grimble_tier label)
  set_property(DIRECTORY APPEND PROPERTY LABELS ${label})
  cmake_language(DEFER CALL grimble_label_folder_tests ${label})
endmacro()
