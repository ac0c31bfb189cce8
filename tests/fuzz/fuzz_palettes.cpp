// The text and the binary palette readers.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/palette.h"

// Reads one file in both formats, each under its own guard, so a fatal end in the first spares the
// second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartMachine();
  fuzz::PutDataFile("fuzz.pal", data, size);
  fuzz::RunGuarded([] { platform::LoadTextPalette("fuzz.pal"); });
  fuzz::RunGuarded([] { platform::LoadBinaryPalette("fuzz.pal"); });
  return 0;
}
