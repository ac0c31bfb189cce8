// The site's files: a request's path looked up under a folder, with its
// media type. Nothing outside the folder is ever served.
#pragma once

#include <string>
#include <string_view>

#include "board/http.h"

namespace board {

// Answers a GET of `path` (which starts with `mount`, the folder's place in
// the site) from `root`: the file, `index.html` for a folder's path ending in
// '/', a redirect for a folder's path without it. False if there is no such
// file.
bool ServeFile(const std::string& root, std::string_view mount, const std::string& path,
               http::Response& res);

// The media type of a file name by its extension.
const char* MediaType(const std::string& name);

}  // namespace board
