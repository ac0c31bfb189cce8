// What the programs load at run time: the asset tool is an offline program
// and must run where no window system is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string NeededLibraries(const std::string& program) {
  std::string out;
  FILE* pipe = popen(("readelf -d '" + program + "' 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    const std::string line = buffer;
    if (line.find("(NEEDED)") != std::string::npos) out += line;
  }
  pclose(pipe);
  return out;
}

TEST(Links, AssetToolNeedsNoSdlAndTheGameDoes) {
  const std::string tool = NeededLibraries(GRIMBLE_ASSET_TOOL_FILE);
  const std::string game = NeededLibraries(GRIMBLE_EXE_FILE);
  ASSERT_NE(tool.find("libpng"), std::string::npos) << tool;
  EXPECT_EQ(tool.find("SDL"), std::string::npos) << tool;
  EXPECT_NE(game.find("libSDL2"), std::string::npos) << game;
}

}  // namespace
