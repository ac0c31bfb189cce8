# The browser build: the game and the shared machine compiled to
# WebAssembly, with the page host instead of the SDL window, into a folder
# of static files (index.html, page.js, grimblewheel.js and .wasm, data/).

# The data files come from a native build's asset tool.
set(GRIMBLE_WEB_DATA_FROM "${CMAKE_SOURCE_DIR}/build/release/data" CACHE PATH
    "Data files of a native build, copied into the page's data/")

# The game's end (and fatal errors) are thrown to the host's start, the
# one place that catches: every other call stays a plain call, without a
# landing pad (the destructors between the throw and the catch do not run;
# the program is ending).
set(GRIMBLE_WEB_CATCH "-sEXCEPTION_CATCHING_ALLOWED=[_ZN4host3RunEiPPcPFvvE]")
add_compile_options(${GRIMBLE_WEB_CATCH})
add_link_options(${GRIMBLE_WEB_CATCH})

file(GLOB GAME_SOURCES CONFIGURE_DEPENDS
  src/shell/*.cpp src/world/*.cpp src/actors/*.cpp
  src/platform/*.cpp src/font/*.cpp src/screens/*.cpp)
add_library(grimble_game STATIC ${GAME_SOURCES})
target_include_directories(grimble_game PUBLIC src)

# The shared machine without the SDL window, libpng and the test machine.
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS src/host/*.cpp)
list(FILTER HOST_SOURCES EXCLUDE REGEX "/(sdl_[^/]*|image_files|testing|yield)\\.cpp$")
add_library(grimble_host STATIC ${HOST_SOURCES})
target_include_directories(grimble_host PUBLIC src)
# The page's data folder counts as an installed one: the saved files go to
# the user's folder, which the page keeps in the browser's storage.
target_compile_definitions(grimble_host PRIVATE
  GRIMBLE_INSTALL_DATA_DIR="/data" GRIMBLE_DATA_FROM_PROGRAM="/data"
  GRIMBLE_BUILD_DATA_DIR="/data" GRIMBLE_BUILD_SAVE_DIR="/saved/grimblewheel"
  GRIMBLE_VERSION="${PROJECT_VERSION}")
target_link_libraries(grimble_game PUBLIC grimble_host)

# A yield sleeps in the browser, and every function that can reach one is
# rebuilt to save and restore its state around the sleep, at a cost on
# every call. Calls through pointers (the drawing, the sound, the key
# handler, the machine's devices) do not lead to a sleep, with these
# exceptions: the yield itself is a plain call (web_window.cpp); the start
# of the program reaches the game through the catching call wrapper
# (asyncify_imports.txt); and the music player's tone sink waits when the
# speaker's queue is full (asyncify_add.txt). The standard library never
# calls back into a yield (asyncify_remove.txt).
set(GRIMBLE_WEB_ASYNCIFY_LISTS
  ${CMAKE_SOURCE_DIR}/web/asyncify_imports.txt
  ${CMAKE_SOURCE_DIR}/web/asyncify_add.txt
  ${CMAKE_SOURCE_DIR}/web/asyncify_remove.txt)
set(GRIMBLE_WEB_ASYNCIFY -sASYNCIFY_IGNORE_INDIRECT
  -sASYNCIFY_IMPORTS=@${CMAKE_SOURCE_DIR}/web/asyncify_imports.txt
  -sASYNCIFY_ADD=@${CMAKE_SOURCE_DIR}/web/asyncify_add.txt
  -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/web/asyncify_remove.txt)

add_executable(grimblewheel src/main.cpp)
target_link_libraries(grimblewheel PRIVATE grimble_game grimble_host)
set_target_properties(grimblewheel PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${GRIMBLE_WEB_ASYNCIFY_LISTS}")
target_link_options(grimblewheel PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 ${GRIMBLE_WEB_ASYNCIFY}
  -sALLOW_MEMORY_GROWTH -sEXIT_RUNTIME -sFORCE_FILESYSTEM -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,ccall,callMain -sINVOKE_RUN=0)
# Emscripten's JavaScript optimiser looks for Debian's Node modules here.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set_target_properties(grimblewheel PROPERTIES CXX_LINKER_LAUNCHER
  "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")

foreach(f index.html page.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
endforeach()
add_custom_target(grimble_web_data ALL
  COMMAND ${CMAKE_COMMAND} -DFROM=${GRIMBLE_WEB_DATA_FROM} -DTO=${CMAKE_BINARY_DIR}/data
          -P ${CMAKE_SOURCE_DIR}/web/copy_data.cmake
  COMMENT "Copying the data files for the page"
  VERBATIM)
