// Stand-in until the SDL2 window lands.
#include "host/run.h"

namespace host {
std::unique_ptr<Backend> MakeWindowBackend(const Options&, ScriptPlayer, std::string& error) {
  error = "no window support in this build yet; use --headless";
  return nullptr;
}
}  // namespace host
