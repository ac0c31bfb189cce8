// Writes the recording of crafted_recording.h, for the board's memory test:
//   grimble_craft_recording GAME_VERSION SIZE VARIANT FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crafted_recording.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: grimble_craft_recording GAME_VERSION SIZE VARIANT FILE\n");
    return 2;
  }
  const std::vector<uint8_t> bytes =
      board_test::FloodOfYields(argv[1], std::stoul(argv[2]), std::stol(argv[3]));
  std::FILE* out = std::fopen(argv[4], "wb");
  const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (!out || std::fclose(out) != 0 || !written) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
