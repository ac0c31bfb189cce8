# The tests start the game and the asset tool as programs of their own.
# Built for another machine, they run through the emulator: a small script
# of the same name stands for each, so that the tests need not know.
function(grimble_runnable var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
  set(script ${CMAKE_BINARY_DIR}/emulated/${target})
  file(GENERATE OUTPUT ${script}
    CONTENT "#!/bin/sh\nexec '${emulator}' '$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(${var} ${script} PARENT_SCOPE)
endfunction()

# What goes before an installed or unpacked copy of the game in a shell
# command: the emulator's words, each quoted, or nothing.
function(grimble_run_prefix var)
  set(prefix "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
    set(prefix "'${emulator}' ")
  endif()
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()

# The name the running game has in /proc: the emulator's, when it runs one.
function(grimble_process_name var target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
    get_filename_component(name ${emulator} NAME)
  else()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
  endif()
  set(${var} ${name} PARENT_SCOPE)
endfunction()
