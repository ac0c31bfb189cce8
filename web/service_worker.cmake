# Writes the site's service worker: its version is a hash of every file it
# caches, so any change to the build gives a new cache.
#   cmake -DSITE=DIR -DTEMPLATE=web/sw.js -P web/service_worker.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(hashes "")
set(names "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} hash)
  string(APPEND hashes "${f} ${hash}\n")
  list(APPEND names "'${f}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 GRIMBLE_SW_VERSION)
list(JOIN names ", " GRIMBLE_SW_FILES)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
