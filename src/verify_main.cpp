// grimblewheel-verify: the game on its headless machine alone, for the world
// table's verifier. It links no window, sound or picture library, so that a
// replay costs the replay and little more; everything else is the game's own
// start, options and outputs.
#include "host/start/run.h"
#include "shell/main_loop.h"

namespace {

std::unique_ptr<host::Backend> NoWindow(const host::Options&, host::ScriptPlayer,
                                        std::string& error) {
  error = "this program runs --headless only";
  return nullptr;
}

std::string NoPictures(const std::string&, const uint8_t*, const uint8_t*) {
  return "this program writes no pictures";
}

}  // namespace

int main(int argc, char** argv) {
  return host::Run(argc, argv, shell::Program, {.makeRealTime = NoWindow, .writePng = NoPictures});
}
