// A whole headless game per scenario with the car left standing: the map
// must let the enemies get round its walls and reach the hero.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The value of "key":NUMBER in a trace line, or `missing`.
long Field(const std::string& line, const std::string& key, long missing = -99999) {
  const size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return missing;
  return std::strtol(line.c_str() + at + key.size() + 3, nullptr, 10);
}

struct Position {
  long x, y;
};

std::vector<Position> Enemies(const std::string& line) {
  std::vector<Position> out;
  size_t at = line.find("\"enemies\":[");
  if (at == std::string::npos) return out;
  at += 11;
  while ((at = line.find('[', at)) != std::string::npos) {
    char* end = nullptr;
    const long x = std::strtol(line.c_str() + at + 1, &end, 10);
    const long y = std::strtol(end + 1, nullptr, 10);
    out.push_back({x, y});
    ++at;
  }
  return out;
}

struct Case {
  const char* name;
  int scenario;
  const char* keys;  // from the main menu into a game of that scenario
};

// The menu starts on Quit; Up moves towards Play. In the options menu Up
// from "exit menu" reaches the scenario, Enter toggles it.
const char kToPlay[] = "+500 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap UP\n+200 tap ENTER\n";
const Case kCases[] = {
    {"city", 1, ""},
    {"remulac", 2,
     "+500 tap UP\n+300 tap ENTER\n+500 tap UP\n+300 tap ENTER\n+300 tap DOWN\n+300 tap ENTER\n"},
};

class EnemiesReachTheHero : public ::testing::TestWithParam<Case> {};

TEST_P(EnemiesReachTheHero, WhileTheCarStandsAtItsStart) {
  const Case& c = GetParam();
  const fs::path dir = fs::temp_directory_path() /
                       ("grimble_chase_" + std::string(c.name) + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "script.txt", trace = dir / "trace.txt";
  std::ofstream(script) << c.keys << kToPlay << "+90000 end\n";
  const std::string command = std::string("\"") + GRIMBLE_EXE + "\" --headless --data \"" +
                              GRIMBLE_DATA_DIR + "\" --script \"" + script.string() +
                              "\" --trace \"" + trace.string() + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream in(trace);
  std::string line;
  int frames = 0;
  long carX = 0, carY = 0;
  bool reached = false;
  while (std::getline(in, line) && !reached) {
    if (Field(line, "frame") < 1) continue;
    ASSERT_EQ(Field(line, "scenario"), c.scenario);
    if (++frames == 1) carX = Field(line, "carX"), carY = Field(line, "carY");
    ASSERT_EQ(Field(line, "carX"), carX) << "the car moved";
    ASSERT_EQ(Field(line, "carY"), carY) << "the car moved";
    const long hx = Field(line, "heroX"), hy = Field(line, "heroY");
    for (const Position& e : Enemies(line))
      reached = reached || (std::labs(e.x - hx) < 10 && std::labs(e.y - hy) < 10);
  }
  EXPECT_GT(frames, 0) << "no game ran";
  EXPECT_TRUE(reached) << "no enemy came within catching distance in " << frames << " frames";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothScenarios, EnemiesReachTheHero, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
