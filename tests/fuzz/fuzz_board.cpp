// The board's intake of what a client sends: the name from the query and
// the body as a recording. A name it accepts is one the name entry could
// have typed; a body it accepts is a whole recording of this version. The
// replay's report of the games is read with the same care.
#include <cstdint>
#include <string>
#include <vector>

#include "board/intake.h"
#include "board/verify.h"
#include "host/tape/format.h"

namespace {

constexpr char kVersion[] = "0.1";

void CheckAcceptedName(const std::string& name) {
  if (name.empty() || name.size() > 10 || name.front() == ' ' || name.back() == ' ')
    __builtin_trap();
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ',' || c == '"' || u < 32 || u > 127) __builtin_trap();
  }
}

}  // namespace

// The first line is the name, the rest the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  std::string name = input.substr(0, newline);
  if (board::CheckName(name).empty()) CheckAcceptedName(name);

  const std::vector<uint8_t> body = newline == std::string::npos
                                        ? std::vector<uint8_t>{}
                                        : std::vector<uint8_t>(data + newline + 1, data + size);
  if (board::CheckRecording(body, kVersion).empty()) {
    host::tape::Tape tape;
    if (!host::tape::ReadTape(body, tape).empty() || tape.cutInBlock || tape.blocks.empty())
      __builtin_trap();
  }

  std::vector<board::Game> games;
  board::ParseGames(input, games);
  return 0;
}
