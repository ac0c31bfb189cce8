/*
 * Fills the 256 entries of the display's colour table from a text or a binary file, and fades them
 * all to one colour. The table is the only state kept between calls: the fade reads each entry
 * back from it, so it starts from whatever was written last.
 */
#include "platform/palette.h"

#include <string>

#include "host/host.h"
#include "platform/text_file.h"

namespace platform {
namespace {

constexpr int kColours = 256;
constexpr int kFadeSteps = 64;
constexpr int kBinaryRecordBytes = 4;

void WriteColour(int16_t red, int16_t green, int16_t blue) {
  host::DacWriteData(static_cast<uint8_t>(red & 0xFF));
  host::DacWriteData(static_cast<uint8_t>(green & 0xFF));
  host::DacWriteData(static_cast<uint8_t>(blue & 0xFF));
}

int16_t Clamp(int16_t value, int16_t low, int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// One step of a component towards its target.
int16_t Towards(int16_t value, int16_t target) {
  if (target > value) return static_cast<int16_t>(value + 1);
  if (target < value) return static_cast<int16_t>(value - 1);
  return value;
}

}  // namespace

void LoadTextPalette(std::string_view fileName) {
  TextFile file = TextFile::OpenData(std::string(fileName));
  // Set once: the table moves on to the next entry after every third data write.
  host::DacWriteIndex(0);
  for (int i = 0; i < kColours; ++i) {
    const int16_t r = file.ReadNumber();
    const int16_t g = file.ReadNumber();
    const int16_t b = file.ReadNumber();
    WriteColour(r, g, b);
  }
}

void LoadBinaryPalette(std::string_view fileName) {
  const auto bytes = host::ReadDataFile(fileName);
  // The code below dereferences bytes, so it relies on Fatal not returning.
  if (!bytes) host::Fatal(fileName, "File not found");
  if (bytes->size() < static_cast<size_t>(kColours * kBinaryRecordBytes))
    host::Fatal(fileName, "Input past end of file");
  for (int i = 0; i < kColours; ++i) {
    const uint8_t* record = bytes->data() + i * kBinaryRecordBytes;
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(record[0]) | (record[1] << 8) |
                                     (record[2] << 16) | (static_cast<uint32_t>(record[3]) << 24));
    // Bytes 63, 32, 10, 0 make 663615: blue is 10, which leaves 8255, so green is 32 and red 63. A
    // fourth byte below 128 adds only multiples of 256 to blue, and WriteColour masks those off.
    const int32_t blue = v / 65536;
    v = v - blue * 65536;
    const int32_t green = v / 256;
    const int32_t red = v - green * 256;
    host::DacWriteIndex(static_cast<uint8_t>(i));
    WriteColour(static_cast<int16_t>(red), static_cast<int16_t>(green), static_cast<int16_t>(blue));
  }
}

// The clamped values go back to the caller through the references.
void FadePalette(int16_t& red, int16_t& green, int16_t& blue, int16_t& delay) {
  red = Clamp(red, 0, 63);
  green = Clamp(green, 0, 63);
  blue = Clamp(blue, 0, 63);
  if (delay < 1) delay = 1;

  // Components in 0..63 are at most 63 apart and move by one a step, so 64 steps bring each of
  // them to its target, where Towards holds it.
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int j = 0; j < kColours; ++j) {
      host::DacReadIndex(static_cast<uint8_t>(j));
      int16_t r = host::DacReadData();
      int16_t g = host::DacReadData();
      int16_t b = host::DacReadData();
      r = Towards(r, red);
      g = Towards(g, green);
      b = Towards(b, blue);
      // Reading three components has moved the index on, so it is set again before the write.
      host::DacWriteIndex(static_cast<uint8_t>(j));
      WriteColour(r, g, b);
    }
    // Each step is shown for a whole retrace, as it was on the slow PCs of
    // the time; the further waits find the retrace still on and end at once.
    while (host::RetraceActive()) host::Yield();
    for (int16_t k = 0; k < delay; ++k) {
      while (!host::RetraceActive()) host::Yield();
    }
  }
}

}  // namespace platform
