/*
 * Maps a request path to a file under a root folder and fills the response from it. ServeFile
 * strips the mount, has Plain vet the rest, then opens, stats and reads the file through one
 * descriptor, while MediaType picks the type from the extension.
 */
#include "board/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace board {

namespace {

struct Type {
  const char* extension;
  const char* type;
};

const Type kTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain"},
    {"wav", "audio/wav"},
    {"gwrec", "application/octet-stream"},
};

// A path of plain names: no empty, "." or ".." part, no backslash.
bool Plain(std::string_view path) {
  // Index 0 is the leading '/', which ServeFile has checked. A final '/' is allowed: in "/a/" the
  // part "a" ends at 2, at becomes 3 and the loop stops.
  size_t at = 1;
  while (at < path.size()) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if ((part.empty() && end != path.size()) || part == "." || part == ".." ||
        part.find('\\') != std::string_view::npos)
      return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

const char* MediaType(const std::string& name) {
  // The dot must come after the last slash: in "v1.2/readme" it belongs to the folder, so the name
  // has no extension.
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "application/octet-stream";
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  for (const Type& t : kTypes)
    if (ext == t.extension) return t.type;
  return "application/octet-stream";
}

bool ServeFile(const std::string& root, std::string_view mount, const std::string& path,
               http::Response& res) {
  const std::string_view sub = std::string_view(path).substr(mount.size());
  if (sub.empty()) {
    res.status = 301;
    res.type.clear();
    res.Header("Location", path + "/");
    return true;
  }
  if (sub[0] != '/' || !Plain(sub)) return false;
  std::string file = root + std::string(sub);
  if (file.back() == '/') file += "index.html";
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Zeroed, so after a failed fstat the mode is neither folder nor regular file and the answer is
  // false.
  struct stat st {};
  bool served = false;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // Here index.html was appended and is itself a folder, so there is no page to send.
    if (sub.back() == '/') {
      close(fd);
      return false;
    }
    res.status = 301;
    res.type.clear();
    res.Header("Location", path + "/");
    served = true;
  } else if (S_ISREG(st.st_mode)) {
    std::string body(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < body.size()) {
      const ssize_t n = read(fd, body.data() + got, body.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    body.resize(got);
    res.status = 200;
    res.type = MediaType(file);
    res.body = std::move(body);
    served = true;
  }
  close(fd);
  return served;
}

}  // namespace board
