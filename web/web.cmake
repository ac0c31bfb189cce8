# The browser build: the game and the shared machine compiled to
# WebAssembly, with the page host instead of the SDL window, into a folder
# of static files that holds only the page (index.html, page.js,
# grimblewheel.js and .wasm, data/): build/web/site.
set(GRIMBLE_WEB_SITE ${CMAKE_BINARY_DIR}/site)

# The data files come from a native build's asset tool.
set(GRIMBLE_WEB_DATA_FROM "${CMAKE_SOURCE_DIR}/build/release/data" CACHE PATH
    "Data files of a native build, copied into the page's data/")

# The game's end (and fatal errors) are thrown to the host's start, the
# one place that catches: every other call stays a plain call, without a
# landing pad (the destructors between the throw and the catch do not run;
# the program is ending).
set(GRIMBLE_WEB_CATCH "-sEXCEPTION_CATCHING_ALLOWED=[_ZN4host3RunEiPPcPFvvERKNS_9HostPartsE]")
add_compile_options(${GRIMBLE_WEB_CATCH})
add_link_options(${GRIMBLE_WEB_CATCH})

# WebAssembly SIMD, with the SSE2 drawing compiled to it, and the bulk
# memory operations, which make memcpy and memset single instructions:
# every browser since 2023 runs both (Chrome 91, Firefox 89, Safari 16.4),
# and one build serves them all (docs/performance.md has the figures).
set(GRIMBLE_WEB_FEATURES "-msimd128;-msse2;-mbulk-memory" CACHE STRING
    "WebAssembly features the page is built with")
add_compile_options(${GRIMBLE_WEB_FEATURES})
add_link_options(${GRIMBLE_WEB_FEATURES})
# The same features for wasm-opt, which reads the module after the link.
set(GRIMBLE_WEB_OPT_FEATURES)
if("-msimd128" IN_LIST GRIMBLE_WEB_FEATURES)
  list(APPEND GRIMBLE_WEB_OPT_FEATURES --enable-simd)
endif()
if("-mbulk-memory" IN_LIST GRIMBLE_WEB_FEATURES)
  list(APPEND GRIMBLE_WEB_OPT_FEATURES --enable-bulk-memory)
endif()

# The game, the shared machine and the page host (src/CMakeLists.txt).
add_subdirectory(src)

# A yield sleeps in the browser, and every function that can reach one is
# rebuilt to save and restore its state around the sleep, at a cost on
# every call. Calls through pointers (the drawing, the sound, the key
# handler, the machine's devices) do not lead to a sleep, with these
# exceptions: the machine's yield calls the page's through its backend
# (asyncify_add.txt); the start of the program reaches the game through the
# catching call wrapper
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

set_target_properties(grimblewheel PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${GRIMBLE_WEB_SITE}
  LINK_DEPENDS "${GRIMBLE_WEB_ASYNCIFY_LISTS}")
# The lists name functions, and an optimised link matches them only while
# the module keeps its function names (--profiling-funcs); the names are
# stripped again after the link, so the page ships without them.
# A function called from one place only is folded into its caller whatever
# its size, by default: the whole game then became one function that never
# returns, which the browser never swaps for its optimised code (it does so
# at a call). Only small ones are folded now.
target_link_options(grimblewheel PRIVATE --profiling-funcs
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=200
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 ${GRIMBLE_WEB_ASYNCIFY}
  -sALLOW_MEMORY_GROWTH -sEXIT_RUNTIME -sFORCE_FILESYSTEM -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,ccall,callMain -sINVOKE_RUN=0)
find_program(GRIMBLE_WASM_OPT wasm-opt REQUIRED)
find_program(GRIMBLE_WASM_DIS wasm-dis REQUIRED)
find_program(GRIMBLE_NODE NAMES node nodejs REQUIRED)
# Right after the link, before the names are stripped: every function on
# the way to a yield must be rewritten (web/asyncify_check.mjs says why).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/asyncify_checked.stamp
  COMMAND ${GRIMBLE_NODE} ${CMAKE_SOURCE_DIR}/web/asyncify_check.mjs ${GRIMBLE_WASM_DIS}
          ${GRIMBLE_WEB_SITE}/grimblewheel.wasm ${CMAKE_SOURCE_DIR}/web/asyncify_add.txt
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/asyncify_checked.stamp
  DEPENDS grimblewheel ${CMAKE_SOURCE_DIR}/web/asyncify_check.mjs
          ${CMAKE_SOURCE_DIR}/web/asyncify_add.txt
  COMMENT "Checking that every way to a yield is rewritten by Asyncify"
  VERBATIM)
add_custom_target(grimble_web_asyncify_check ALL DEPENDS ${CMAKE_BINARY_DIR}/asyncify_checked.stamp)
add_custom_target(grimble_web_strip ALL
  COMMAND ${GRIMBLE_WASM_OPT} ${GRIMBLE_WEB_OPT_FEATURES} --strip-debug
          ${GRIMBLE_WEB_SITE}/grimblewheel.wasm
          -o ${GRIMBLE_WEB_SITE}/grimblewheel.wasm
  COMMENT "Stripping the function names from the page's module"
  VERBATIM)
add_dependencies(grimble_web_strip grimblewheel grimble_web_asyncify_check)
# Emscripten's JavaScript optimiser looks for Debian's Node modules here.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set_target_properties(grimblewheel PROPERTIES CXX_LINKER_LAUNCHER
  "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")

foreach(f index.html page.css page.js settings.js sharp_gl.js touch.js world.js audio-worklet.js
    manifest.webmanifest)
  configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${GRIMBLE_WEB_SITE}/${f} COPYONLY)
endforeach()

# The page's icons: the car from the game's own sheet, made by the native
# build's asset tool (cmake/install.cmake).
set(GRIMBLE_WEB_ICONS_FROM "${GRIMBLE_WEB_DATA_FROM}/../icons/hicolor" CACHE PATH
    "The native build's icons, copied into the page's icons/")
set(GRIMBLE_WEB_ICON_COPIES "")
foreach(size 64 128 256 512)
  list(APPEND GRIMBLE_WEB_ICON_COPIES COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${GRIMBLE_WEB_ICONS_FROM}/${size}x${size}/apps/grimblewheel.png
    ${GRIMBLE_WEB_SITE}/icons/icon-${size}.png)
endforeach()
add_custom_target(grimble_web_icons ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GRIMBLE_WEB_SITE}/icons
  ${GRIMBLE_WEB_ICON_COPIES}
  COMMENT "Copying the icons for the page"
  VERBATIM)
add_custom_target(grimble_web_data ALL
  COMMAND ${CMAKE_COMMAND} -DFROM=${GRIMBLE_WEB_DATA_FROM} -DTO=${GRIMBLE_WEB_SITE}/data
          -P ${CMAKE_SOURCE_DIR}/web/copy_data.cmake
  COMMENT "Copying the data files for the page"
  VERBATIM)

# The service worker last: it names and hashes every other file of the site.
add_custom_target(grimble_web_offline ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${GRIMBLE_WEB_SITE} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js
          -P ${CMAKE_SOURCE_DIR}/web/service_worker.cmake
  COMMENT "Writing the page's service worker"
  VERBATIM)
add_dependencies(grimble_web_offline grimble_web_strip grimble_web_data grimble_web_icons)
