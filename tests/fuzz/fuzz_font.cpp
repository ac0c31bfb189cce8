// The font file and text drawing with every character code.
#include <cstdint>
#include <string>
#include <vector>

#include "font/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartMachine();
  fuzz::PutDataFile("font.fnt", data, size);
  fuzz::RunGuarded([] {
    // A font that ends in a fatal error leaves the guarded code here, so the drawing below runs
    // only after a load that returned.
    font::LoadFont();
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // Exactly 320 by 200 bytes, so clipping has to keep the lines below, which start near or
    // beyond an edge, inside it.
    std::vector<uint8_t> page(64000);
    font::DrawText(page.data(), 0, 0, all, 0, platform::fontSheet, platform::fontIndex);
    font::DrawTextFixed(page.data(), 5, 195, all, font::kCentred, platform::fontSheet,
                        platform::fontIndex);
    font::DrawText(page.data(), -20, 10, all, 0, platform::fontSheet, platform::fontIndex);
  });
  return 0;
}
