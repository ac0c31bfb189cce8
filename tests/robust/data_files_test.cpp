// Every data file, damaged in each of five ways, on the screen that reads it:
// the program either runs normally or stops with the one line
// "grimblewheel: FILE: MESSAGE" and status 1 — never a crash, a hang or a
// sanitizer report. The table records which of the two each case gives, so
// that a change in how a file is read shows here. A second table puts
// another data file in a file's place.
#include <gtest/gtest.h>

#include <random>

#include "robust/run.h"

namespace {

namespace fs = std::filesystem;
using game_test::GameRun;

enum class Damage {
  kMissing,
  kEmpty,
  kHalf,
  kOversized,
  kNoise,
  kLongTail,
  kLongHead,
  kAcrossLimit
};

const char* DamageName(Damage d) {
  switch (d) {
    case Damage::kMissing:
      return "Missing";
    case Damage::kEmpty:
      return "Empty";
    case Damage::kHalf:
      return "Half";
    case Damage::kOversized:
      return "Oversized";
    case Damage::kNoise:
      return "Noise";
    case Damage::kLongTail:
      return "LongTail";
    case Damage::kLongHead:
      return "LongHead";
    case Damage::kAcrossLimit:
      return "AcrossLimit";
  }
  return "?";
}

// A screen is reached by its script; `plays` when the script runs a game,
// whose frames then show in the trace.
struct Screen {
  const char* name;
  const char* script;
  bool plays;
};
const Screen kMenu{"Menu", "robust_menu.txt", false};
const Screen kCity{"City", "robust_city.txt", true};
const Screen kRemulac{"Remulac", "robust_remulac.txt", true};
const Screen kHelp{"Help", "robust_help.txt", false};
const Screen kHighscores{"Highscores", "robust_highscores.txt", false};
const Screen kNameEntry{"NameEntry", "robust_name_entry.txt", true};

constexpr const char* kRuns = nullptr;
constexpr const char* kNotFound = "File not found";
constexpr const char* kPastEnd = "Input past end of file";
constexpr const char* kTooLarge = "too large to be the game's file (more than 1048576 bytes)";

struct Case {
  const char* file;
  Screen screen;
  Damage damage;
  const char* stops;  // the message it stops with, or kRuns
};

// Extra bytes after a whole file are never read. Noise is harmless where
// every byte pattern is a valid file: a binary palette, and a memory image
// (picture, font, sprite sheet) whose noisy header happens to declare a
// length that fits the file; the noisy records are then drawn, clipped.
const Case kCases[] = {
    {"font.fnt", kMenu, Damage::kMissing, kNotFound},
    {"font.fnt", kMenu, Damage::kEmpty, kPastEnd},
    {"font.fnt", kMenu, Damage::kHalf, kPastEnd},
    {"font.fnt", kMenu, Damage::kOversized, kRuns},
    {"font.fnt", kMenu, Damage::kNoise, kRuns},
    {"mainmenu.pal", kMenu, Damage::kMissing, kNotFound},
    {"mainmenu.pal", kMenu, Damage::kEmpty, kPastEnd},
    {"mainmenu.pal", kMenu, Damage::kHalf, kPastEnd},
    {"mainmenu.pal", kMenu, Damage::kOversized, kRuns},
    {"mainmenu.pal", kMenu, Damage::kNoise, kPastEnd},
    {"grimble.gfx", kMenu, Damage::kMissing, kNotFound},
    {"grimble.gfx", kMenu, Damage::kEmpty, kPastEnd},
    {"grimble.gfx", kMenu, Damage::kHalf, kPastEnd},
    {"grimble.gfx", kMenu, Damage::kOversized, kRuns},
    {"grimble.gfx", kMenu, Damage::kNoise, kRuns},
    {"grimble.put", kCity, Damage::kMissing, kNotFound},
    {"grimble.put", kCity, Damage::kEmpty, kPastEnd},
    {"grimble.put", kCity, Damage::kHalf, kPastEnd},
    {"grimble.put", kCity, Damage::kOversized, kRuns},
    {"grimble.put", kCity, Damage::kNoise, kPastEnd},
    {"city.map", kCity, Damage::kMissing, kNotFound},
    {"city.map", kCity, Damage::kEmpty, kPastEnd},
    {"city.map", kCity, Damage::kHalf, kPastEnd},
    {"city.map", kCity, Damage::kOversized, kRuns},
    {"city.map", kCity, Damage::kNoise, kPastEnd},
    {"map.pal", kCity, Damage::kMissing, kNotFound},
    {"map.pal", kCity, Damage::kEmpty, kPastEnd},
    {"map.pal", kCity, Damage::kHalf, kPastEnd},
    {"map.pal", kCity, Damage::kOversized, kRuns},
    {"map.pal", kCity, Damage::kNoise, kRuns},
    {"grimble2.put", kRemulac, Damage::kMissing, kNotFound},
    {"grimble2.put", kRemulac, Damage::kEmpty, kPastEnd},
    {"grimble2.put", kRemulac, Damage::kHalf, kPastEnd},
    {"grimble2.put", kRemulac, Damage::kOversized, kRuns},
    {"grimble2.put", kRemulac, Damage::kNoise, kRuns},
    {"remulac.map", kRemulac, Damage::kMissing, kNotFound},
    {"remulac.map", kRemulac, Damage::kEmpty, kPastEnd},
    {"remulac.map", kRemulac, Damage::kHalf, kPastEnd},
    {"remulac.map", kRemulac, Damage::kOversized, kRuns},
    {"remulac.map", kRemulac, Damage::kNoise, kPastEnd},
    {"grimble.put", kHelp, Damage::kMissing, kNotFound},
    {"grimble.put", kHelp, Damage::kEmpty, kPastEnd},
    {"grimble.put", kHelp, Damage::kHalf, kPastEnd},
    {"grimble.put", kHelp, Damage::kOversized, kRuns},
    {"grimble.put", kHelp, Damage::kNoise, kPastEnd},
    {"highscor.Put", kHighscores, Damage::kMissing, kNotFound},
    {"highscor.Put", kHighscores, Damage::kEmpty, kPastEnd},
    {"highscor.Put", kHighscores, Damage::kHalf, kPastEnd},
    {"highscor.Put", kHighscores, Damage::kOversized, kRuns},
    {"highscor.Put", kHighscores, Damage::kNoise, kPastEnd},
    {"HIGHSCOR.dat", kHighscores, Damage::kMissing, kNotFound},
    {"HIGHSCOR.dat", kHighscores, Damage::kEmpty, kPastEnd},
    {"HIGHSCOR.dat", kHighscores, Damage::kHalf, kPastEnd},
    {"HIGHSCOR.dat", kHighscores, Damage::kOversized, kRuns},
    {"HIGHSCOR.dat", kHighscores, Damage::kNoise, kPastEnd},
    {"map.pal", kHighscores, Damage::kMissing, kNotFound},
    {"map.pal", kHighscores, Damage::kEmpty, kPastEnd},
    {"map.pal", kHighscores, Damage::kHalf, kPastEnd},
    {"map.pal", kHighscores, Damage::kOversized, kRuns},
    {"map.pal", kHighscores, Damage::kNoise, kRuns},
    {"HIGHSCOR.dat", kNameEntry, Damage::kMissing, kNotFound},
    {"HIGHSCOR.dat", kNameEntry, Damage::kEmpty, kPastEnd},
    {"HIGHSCOR.dat", kNameEntry, Damage::kHalf, kPastEnd},
    {"HIGHSCOR.dat", kNameEntry, Damage::kOversized, kRuns},
    {"HIGHSCOR.dat", kNameEntry, Damage::kNoise, kPastEnd},
    // Past the size limit: a tail the game never reads plays (a map is its
    // first 306 numbers, the table its first eight items); blanks the game
    // reads through before its first item do not.
    {"city.map", kCity, Damage::kLongTail, kRuns},
    {"city.map", kCity, Damage::kLongHead, kTooLarge},
    {"remulac.map", kRemulac, Damage::kLongTail, kRuns},
    {"HIGHSCOR.dat", kHighscores, Damage::kLongTail, kRuns},
    {"HIGHSCOR.dat", kHighscores, Damage::kLongHead, kTooLarge},
    {"HIGHSCOR.dat", kNameEntry, Damage::kLongTail, kRuns},
    // The last item the game reads runs across the limit: never read in part.
    {"city.map", kCity, Damage::kAcrossLimit, kTooLarge},
    {"HIGHSCOR.dat", kHighscores, Damage::kAcrossLimit, kTooLarge},
};

// The same noise on every run and machine: the bytes of a fixed generator
// seeded from the file's name.
std::vector<uint8_t> Noise(const std::string& name, size_t size) {
  uint32_t seed = 2166136261u;
  for (char c : name) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() >> 24);
  return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void Spoil(const fs::path& path, Damage damage) {
  const std::string text = game_test::ReadText(path);
  const std::vector<uint8_t> whole(text.begin(), text.end());
  switch (damage) {
    case Damage::kMissing:
      fs::remove(path);
      break;
    case Damage::kEmpty:
      WriteBytes(path, {});
      break;
    case Damage::kHalf:
      WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
      break;
    case Damage::kOversized: {
      std::vector<uint8_t> longer = whole;
      const std::vector<uint8_t> tail = Noise(path.filename().string() + "+", 100 * 1024);
      longer.insert(longer.end(), tail.begin(), tail.end());
      WriteBytes(path, longer);
      break;
    }
    case Damage::kNoise:
      WriteBytes(path, Noise(path.filename().string(), whole.size()));
      break;
    case Damage::kLongTail: {
      // 600,000 more line ends: 1.2 MB, past the limit of 1 MiB.
      std::vector<uint8_t> longer = whole;
      for (int i = 0; i < 600'000; ++i) longer.insert(longer.end(), {'\r', '\n'});
      WriteBytes(path, longer);
      break;
    }
    case Damage::kLongHead: {
      std::vector<uint8_t> longer(1'200'000, ' ');
      longer.insert(longer.end(), whole.begin(), whole.end());
      WriteBytes(path, longer);
      break;
    }
    case Damage::kAcrossLimit: {
      // Blanks before the file put the last byte before its final line end
      // just past 1 MiB.
      size_t body = whole.size();
      while (body > 0 && (whole[body - 1] == '\r' || whole[body - 1] == '\n')) --body;
      std::vector<uint8_t> longer((size_t(1) << 20) - body + 1, ' ');
      longer.insert(longer.end(), whole.begin(), whole.end());
      WriteBytes(path, longer);
      break;
    }
  }
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.file << " on " << c.screen.name << ", " << DamageName(c.damage);
}

// Runs the screen's script on `data` and checks the outcome the case expects.
void ExpectRunsOrStops(const fs::path& dir, const fs::path& data, const Screen& screen,
                       const char* file, const char* stops) {
  GameRun trace;
  const robust_test::ChildRun run = robust_test::RunHeadless(
      dir, game_test::ScriptFile(screen.script), data, trace, /*limitSeconds=*/120);
  ASSERT_FALSE(run.timedOut) << "the program hung";
  ASSERT_EQ(run.signal, 0) << "the program crashed: " << run.errors;
  EXPECT_FALSE(robust_test::HasSanitizerReport(run.errors)) << run.errors;
  EXPECT_TRUE(trace.sawExit) << "the trace has no exit line";
  if (stops == kRuns) {
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(trace.exitInTrace, 0);
    if (screen.plays) {
      EXPECT_FALSE(trace.frames.empty()) << "no game was played";
    }
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, std::string("grimblewheel: ") + file + ": " + stops + "\n");
    EXPECT_EQ(trace.exitInTrace, 1);
  }
}

class RobustDataFiles : public ::testing::TestWithParam<Case> {};

TEST_P(RobustDataFiles, RunsOrStopsWithOneLineNamingTheFile) {
  const Case& c = GetParam();
  const fs::path dir = game_test::TempFolder(std::string("robust_data_") + c.file + "_" +
                                             c.screen.name + "_" + DamageName(c.damage));
  const fs::path data = game_test::CopyOfData(dir);
  ASSERT_TRUE(fs::exists(data / c.file));
  Spoil(data / c.file, c.damage);
  ExpectRunsOrStops(dir, data, c.screen, c.file, c.stops);
  if (!HasFailure()) fs::remove_all(dir);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.file; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name + "_" + info.param.screen.name + "_" + DamageName(info.param.damage);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, RobustDataFiles, ::testing::ValuesIn(kCases), CaseName);

// Another data file in a file's place: a whole, well-formed file of the
// wrong kind. A sprite sheet with fewer records than the screen draws, a
// font whose glyphs are picture data, a map or palette of text that does
// not parse as one.
struct SwapCase {
  const char* file;
  const char* from;  // the file whose bytes it gets
  Screen screen;
  const char* stops;
};

const SwapCase kSwaps[] = {
    {"grimble.put", "highscor.Put", kCity, kRuns},
    {"grimble.put", "highscor.Put", kHelp, kRuns},
    {"grimble.put", "font.fnt", kCity, kRuns},
    {"grimble2.put", "grimble.gfx", kRemulac, kRuns},
    {"highscor.Put", "font.fnt", kHighscores, kRuns},
    {"font.fnt", "grimble.gfx", kCity, kRuns},
    {"font.fnt", "highscor.Put", kMenu, kRuns},
    {"grimble.gfx", "font.fnt", kMenu, kRuns},
    {"city.map", "remulac.map", kCity, kRuns},
    {"city.map", "HIGHSCOR.dat", kCity, kPastEnd},
    {"map.pal", "mainmenu.pal", kCity, kRuns},
    {"mainmenu.pal", "map.pal", kMenu, kPastEnd},
    {"mainmenu.pal", "city.map", kMenu, kPastEnd},
    {"HIGHSCOR.dat", "city.map", kHighscores, kRuns},
};

void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.file << " holding " << c.from << " on " << c.screen.name;
}

class RobustSwappedFiles : public ::testing::TestWithParam<SwapCase> {};

TEST_P(RobustSwappedFiles, RunsOrStopsWithOneLineNamingTheFile) {
  const SwapCase& c = GetParam();
  const fs::path dir = game_test::TempFolder(std::string("robust_swap_") + c.file + "_" + c.from +
                                             "_" + c.screen.name);
  const fs::path data = game_test::CopyOfData(dir);
  fs::copy_file(data / c.from, data / c.file, fs::copy_options::overwrite_existing);
  ExpectRunsOrStops(dir, data, c.screen, c.file, c.stops);
  if (!HasFailure()) fs::remove_all(dir);
}

std::string SwapName(const ::testing::TestParamInfo<SwapCase>& info) {
  std::string name;
  for (const std::string part : {info.param.file, "_", info.param.from})
    for (char ch : part)
      if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') name += ch;
  return name + "_" + info.param.screen.name;
}

INSTANTIATE_TEST_SUITE_P(OtherFileInItsPlace, RobustSwappedFiles, ::testing::ValuesIn(kSwaps),
                         SwapName);

}  // namespace
