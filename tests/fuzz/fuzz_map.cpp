// The map file: any text fills the map's cells or stops with a message.
#include <cstdint>

#include "fuzz_support.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartMachine();
  fuzz::PutDataFile("fuzz.map", data, size);
  fuzz::RunGuarded([] {
    world::mapFile = "fuzz.map";
    world::mapLastRow = 16;
    world::mapLastCol = 17;
    world::ReadMapFile();
  });
  return 0;
}
