// An indexed PNG from an image editor to a sprite source.
#include <array>
#include <fstream>
#include <string>

#include "asset_error.h"
#include "png_io.h"
#include "sheet_tools.h"

namespace assets {
namespace {

// Legend characters in the order they are handed out; '.' is kept for 0.
constexpr char kLegendPool[] =
    "#ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "+*=%&@$?!<>/|~^-:;,_()[]{}'\"`\\";

}  // namespace

// Characters are handed out in rising index order and only to indices that occur, so an image
// using 0, 5 and 9 gets '.' for 0, '#' for 5 and 'A' for 9.
void ImportPng(const std::string& png, const std::string& out, int number) {
  const IndexedImage image = ReadIndexedPng(png);
  // BuildIndex adds 4 header bytes to the pixel count in signed 16-bit arithmetic; 32763 + 4 =
  // 32767 is the largest sum that does not wrap.
  if (image.width * image.height > 32763) Fail(png, 0, "a sprite holds at most 32763 pixels");
  std::array<char, 256> legend{};
  size_t next = 0;
  legend[0] = '.';
  std::string text = "# imported from " + png + "\n";
  for (int index = 0; index < 256; ++index) {
    bool used = false;
    for (const uint8_t p : image.pixels) used = used || p == index;
    if (!used) continue;
    if (index != 0) {
      // sizeof counts the closing zero of the literal, so the test fires exactly when every real
      // character has been given away and never hands out the zero.
      if (next + 1 >= sizeof(kLegendPool)) Fail(png, 0, "uses more colours than legend characters");
      legend[static_cast<size_t>(index)] = kLegendPool[next++];
    }
    text += std::string("legend ") + legend[static_cast<size_t>(index)] + " " +
            std::to_string(index) + "\n";
  }
  text += "sprite " + std::to_string(number) + " " + std::to_string(image.width) + " " +
          std::to_string(image.height) + "\n";
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x)
      text += legend[image.pixels[static_cast<size_t>(y) * image.width + x]];
    text += "\n";
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (!file || !(file << text)) Fail(out, 0, "cannot write");
}

}  // namespace assets
