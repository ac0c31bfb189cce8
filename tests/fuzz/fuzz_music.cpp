// The music-macro parser behind the sound effects.
#include <cstdint>
#include <string_view>

#include "actors/sound.h"
#include "fuzz_support.h"
#include "shared/settings.h"

// Passes the input straight to PlaySound without a data file; the view borrows data, which
// outlives the guarded call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartMachine();
  shell::soundOn = -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::RunGuarded([text] { actors::PlaySound(text); });
  return 0;
}
