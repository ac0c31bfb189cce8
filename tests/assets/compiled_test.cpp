// The build's data files hold exactly what the sources under assets/ draw:
// each sheet read back with the game's loader has the sources' records in
// order, with their sizes and pixels; the maps are the sources' text.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/testing.h"
#include "platform/sheets.h"

namespace {

using platform::WordArray;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Drawn {
  int number, width, height;
  std::vector<uint8_t> pixels;
};

// A reading of the sprite source format of its own, so that a fault of the
// tool's parser or encoder cannot hide behind the same code.
std::vector<Drawn> ReadSource(const std::string& path) {
  std::istringstream in(Slurp(path));
  std::array<int, 256> legend{};
  legend.fill(-1);
  std::vector<Drawn> sprites;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    if (verb == "legend") {
      std::string ch;
      int index = 0;
      words >> ch >> index;
      legend[static_cast<uint8_t>(ch[0])] = index;
      continue;
    }
    Drawn s{};
    words >> s.number >> s.width >> s.height;
    for (int row = 0; row < s.height && std::getline(in, line); ++row) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (const char c : line)
        s.pixels.push_back(static_cast<uint8_t>(legend[static_cast<uint8_t>(c)]));
    }
    sprites.push_back(s);
  }
  return sprites;
}

struct Pair {
  const char* source;
  const char* compiled;
};

class CompiledSheet : public ::testing::TestWithParam<Pair> {};

TEST_P(CompiledSheet, HoldsTheSourcesRecordsInOrderWithTheirPixels) {
  const std::vector<Drawn> drawn =
      ReadSource(std::string(GRIMBLE_SOURCE_DIR) + "/assets/" + GetParam().source);
  ASSERT_FALSE(drawn.empty());
  WordArray sheet, index;
  ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
  ASSERT_EQ(host::testing::RunGame([&] {
              platform::LoadImageFile(GetParam().compiled, sheet);
              platform::BuildSpriteIndex(sheet, index);
            }),
            -1);
  host::testing::StopMachine();
  ASSERT_EQ(index.size(), drawn.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(sheet.data());
  for (const Drawn& s : drawn) {
    SCOPED_TRACE("sprite " + std::to_string(s.number));
    const int32_t pos = platform::RecordPos(index, s.number);
    ASSERT_EQ(platform::RecordWidth(sheet, pos), s.width);
    ASSERT_EQ(platform::RecordHeight(sheet, pos), s.height);
    const std::vector<uint8_t> pixels(bytes + pos + 4, bytes + pos + 4 + s.width * s.height);
    EXPECT_EQ(pixels, s.pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySheet, CompiledSheet,
                         ::testing::Values(Pair{"city.sprites", "grimble.put"},
                                           Pair{"remulac.sprites", "grimble2.put"},
                                           Pair{"highscore.sprites", "highscor.Put"},
                                           Pair{"font.sprites", "font.fnt"}),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                           std::string name = info.param.source;
                           return name.substr(0, name.find('.'));
                         });

TEST(CompiledMaps, AreTheSourcesWithTheirLineEnds) {
  for (const char* map : {"city.map", "remulac.map"}) {
    const std::string source = Slurp(std::string(GRIMBLE_SOURCE_DIR) + "/assets/" + map);
    EXPECT_EQ(Slurp(std::string(GRIMBLE_DATA_DIR) + "/" + map), source) << map;
    // The game reads 17 lines of 18 codes, each line ended by CR LF.
    size_t crlf = 0;
    for (size_t at = source.find("\r\n"); at != std::string::npos; at = source.find("\r\n", at + 2))
      ++crlf;
    EXPECT_EQ(crlf, 17u) << map;
  }
}

}  // namespace
