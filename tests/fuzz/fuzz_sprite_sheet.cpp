// The memory-image loader, the index build and the drawing of every record:
// whatever the file holds, nothing is read or written outside the arrays.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/draw.h"
#include "platform/sheets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartMachine();
  fuzz::PutDataFile("fuzz.put", data, size);
  fuzz::RunGuarded([] {
    platform::WordArray sheet;
    platform::WordArray index;
    platform::LoadImageFile("fuzz.put", sheet);
    platform::BuildSpriteIndex(sheet, index);
    std::vector<uint8_t> page(64000);
    for (int n = 1; n <= static_cast<int>(index.size()) + 1; ++n) {
      const int32_t pos = platform::RecordPos(index, n);
      platform::PutSprite(page.data(), -7, 190, sheet, pos);
      platform::PutSpriteTransparent(page.data(), 310, -3, sheet, pos);
      platform::PutSpriteRotated(page.data(), 150, 90, static_cast<int16_t>(n * 37), sheet, pos);
      platform::PutSpriteRotated(page.data(), -10, -10, 45, sheet, pos);
      platform::SpritesCollide(0, 0, sheet, pos, 3, 4, sheet, pos);
    }
  });
  return 0;
}
