// The sprite source format (assets/*.sprites): legends mapping characters to
// palette indices, and numbered sprites drawn as character grids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct SpriteSource {
  int number = 0;
  int width = 0;
  int height = 0;
  std::string name;             // the free words after the size
  std::vector<uint8_t> pixels;  // row by row, palette indices
  int line = 0;                 // where the sprite line stands, for messages
};

// Parses a whole source; errors name fileName and the line.
std::vector<SpriteSource> ParseSpriteSource(const std::string& text, const std::string& fileName);
std::vector<SpriteSource> ReadSpriteSourceFile(const std::string& path);

// The sheet's data bytes: the records one after another in number order.
std::vector<uint8_t> EncodeSheet(const std::vector<SpriteSource>& sprites,
                                 const std::string& fileName);

}  // namespace assets
