// An hour of virtual time with random keys through every screen, under the
// sanitizers: no report, and memory that does not grow with the length of
// the session.
//
// The keys are random within each screen, but the script knows which screen
// it is on, because the program ends on Esc or on Enter at Quit in the main
// menu: it never sends those there until the hour is over. It keeps the
// states it cannot see certain: a game is left with Esc, Enter, Y (which
// ends it whether it is still running, counting down or on the game over
// screen), and "save highscore" is on only while the table still has rows
// that any score beats, so that the name entry comes exactly when expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "robust/run.h"

namespace {

namespace fs = std::filesystem;

// The session starts half an hour before midnight, so that the hour crosses
// the day's wrap of the clock to 0.
const char kStartClock[] = "23:30:00.00";
constexpr int kStartSeconds = (23 * 60 + 30) * 60;

// Rows that every score beats: the first four name entries always come.
const char kTable[] = "Ann\r\nBob\r\nCid\r\nDot\r\n-999 \r\n-999 \r\n-999 \r\n-999 \r\n";
constexpr int kBeatableRows = 4;

class SoakScript {
 public:
  explicit SoakScript(uint32_t seed) : random_(seed) {}

  // The session up to the first return to the main menu after `lengthMs`,
  // then Esc there.
  void Generate(int64_t lengthMs) {
    while (t_ < lengthMs) MenuRound();
    Wait(300, 600);
    finalEscMs = t_;
    Tap("ESC");
  }

  std::string text;
  int64_t finalEscMs = 0;
  std::vector<int> scenarios;  // of every game, in order
  int options = 0, helps = 0, tables = 0, nameEntries = 0, handsOffEnds = 0;

 private:
  std::mt19937 random_;
  int64_t t_ = 300;
  // What the program shows and holds, as far as the keys sent decide it.
  int menuItem_ = 1;
  int optionItem_ = 1;
  int scenario_ = 1;
  bool saveHighscore_ = false;

  int Between(int lo, int hi) {
    return lo + static_cast<int>(random_() % static_cast<uint32_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <size_t N>
  const char* Pick(const char* const (&keys)[N]) {
    return keys[Between(0, static_cast<int>(N) - 1)];
  }

  void Line(const std::string& action) { text += std::to_string(t_) + " " + action + "\n"; }
  void Wait(int lo, int hi) { t_ += Between(lo, hi); }
  void Tap(const std::string& key, int holdMs = 80) {
    Line("tap " + key + " " + std::to_string(holdMs));
    t_ += holdMs;
  }
  void Down(const std::string& key) { Line("down " + key); }
  void Up(const std::string& key) { Line("up " + key); }
  void Type(const std::string& s) {
    Line("type " + s);
    t_ += 120 * static_cast<int64_t>(s.size());
  }
  std::string Letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += static_cast<char>(Chance(50) ? 'a' + Between(0, 25) : 'A' + Between(0, 25));
    return s;
  }
  std::string LetterKey() { return std::string(1, static_cast<char>('A' + Between(0, 25))); }
  std::string CharacterKey() {
    return Chance(70) ? LetterKey() : std::string(1, static_cast<char>('0' + Between(0, 9)));
  }

  // Keys that no menu acts on.
  void MenuNoise() {
    static const char* const kKeys[] = {"LEFT", "RIGHT", "TAB", "PERIOD", "Y", "N", "SPACE"};
    if (Chance(50))
      Tap(Pick(kKeys), Between(40, 200));
    else
      Tap(CharacterKey(), Between(40, 200));
  }

  void MenuStep(bool up) {
    Tap(up ? "UP" : "DOWN", Between(50, 150));
    menuItem_ = std::clamp(menuItem_ + (up ? 1 : -1), 1, 5);
    Wait(100, 400);
  }

  // The main menu, just built with the cursor on Quit; one sub-screen or
  // game, back to the menu.
  void MenuRound() {
    menuItem_ = 1;
    Wait(300, 1500);
    for (int n = Between(0, 6); n > 0; --n) {
      if (Chance(60))
        MenuStep(Chance(50));
      else
        MenuNoise();
      Wait(50, 500);
    }
    int target;
    const int r = Between(1, 100);
    if (saveHighscore_ && nameEntries >= kBeatableRows)
      target = 2;
    else
      target = r <= 55 ? 5 : r <= 77 ? 2 : r <= 89 ? 4 : 3;
    while (menuItem_ != target) MenuStep(menuItem_ < target);
    Tap("ENTER", Between(60, 150));
    switch (target) {
      case 5:
        Game();
        break;
      case 4:
        Help();
        break;
      case 3:
        Table();
        break;
      case 2:
        Options();
        break;
    }
  }

  void OptionStep(bool up) {
    Tap(up ? "UP" : "DOWN", Between(50, 150));
    optionItem_ = std::clamp(optionItem_ + (up ? 1 : -1), 1, 5);
    Wait(100, 300);
  }

  void Toggle() {
    Tap("ENTER", Between(60, 150));
    if (optionItem_ == 2) scenario_ = 3 - scenario_;
    if (optionItem_ == 3) saveHighscore_ = !saveHighscore_;
    Wait(100, 300);
  }

  // No Esc here: it leaves the menu and, still held, ends the program in the
  // main menu, which waits only for Enter's release.
  void Options() {
    ++options;
    optionItem_ = 1;
    Wait(300, 800);
    for (int n = Between(2, 14); n > 0; --n) {
      const int r = Between(1, 100);
      if (r <= 30) {
        OptionStep(true);
      } else if (r <= 55) {
        OptionStep(false);
      } else if (r <= 75) {
        // Enter on "exit menu" would leave; on "save highscore" it may turn
        // saving on only while the name entry is sure to come.
        if (optionItem_ != 1 &&
            !(optionItem_ == 3 && !saveHighscore_ && nameEntries >= kBeatableRows))
          Toggle();
      } else if (r <= 90) {
        const char* key = Chance(50) ? "KPPLUS" : "KPMINUS";
        if (Chance(30)) {
          // Both pace keys together.
          Down("KPMINUS");
          Wait(50, 200);
          Down("KPPLUS");
          Wait(100, 600);
          Up("KPMINUS");
          Up("KPPLUS");
        } else {
          Tap(key, Between(50, 1500));
        }
        Wait(100, 300);
      } else {
        MenuNoise();
        Wait(100, 300);
      }
    }
    // Saving on while the name entry is sure to come, off once it is not.
    const bool wanted = nameEntries < kBeatableRows && (saveHighscore_ || Chance(50));
    if (saveHighscore_ != wanted) {
      while (optionItem_ != 3) OptionStep(optionItem_ < 3);
      Toggle();
    }
    while (optionItem_ != 1) OptionStep(false);
    Tap("ENTER", Between(60, 150));
  }

  void Help() {
    ++helps;
    Wait(800, 1500);
    for (int page = 0; page < 3; ++page) {
      for (int n = Between(0, 4); n > 0; --n) {
        static const char* const kKeys[] = {"ESC", "UP", "DOWN", "KPPLUS", "Y", "N", "SPACE"};
        Tap(Chance(60) ? Pick(kKeys) : CharacterKey(), Between(40, 200));
        Wait(100, 800);
      }
      Wait(200, 2000);
      Tap("ENTER", Between(60, 150));
      Wait(200, 600);
    }
  }

  // The table leaves by itself after 5 seconds or at a key, which stays in
  // the keyboard buffer for the next name entry.
  void Table() {
    ++tables;
    if (Chance(50)) {
      Wait(5500, 7000);
    } else {
      Wait(500, 4000);
      Tap(CharacterKey());
      Wait(300, 800);
    }
  }

  void Game() {
    scenarios.push_back(scenario_);
    Wait(800, 1500);
    // Unless the car keeps them off, the enemies reach the hero within
    // seconds, so most games end by themselves before the script ends them.
    const int64_t end = t_ + 1000 * Between(5, 45);
    while (t_ < end) GameAction();
    if (Chance(25)) {
      // Hands off: the game over screen comes for sure.
      ++handsOffEnds;
      Wait(20000, 30000);
    }
    // Still playing, counting down or on the game over screen: all three
    // end here. Esc asks, Enter is ignored by the question, Y ends; on the
    // game over screen only Enter acts.
    Wait(300, 600);
    Down("ESC");
    t_ += 250;
    Up("ESC");
    t_ += 300;
    Down("ENTER");
    t_ += 200;
    Up("ENTER");
    t_ += 300;
    Down("Y");
    t_ += 200;
    Up("Y");
    t_ += 500;
    if (saveHighscore_) NameEntry();
  }

  void GameAction() {
    const int r = Between(1, 100);
    if (r <= 30) {
      Down("UP");
      Wait(100, 1500);
      if (Chance(60)) {
        const char* turn = Chance(50) ? "LEFT" : "RIGHT";
        Down(turn);
        Wait(60, 1200);
        Up(turn);
        Wait(0, 1500);
      }
      Up("UP");
    } else if (r <= 42) {
      Tap(Chance(50) ? "LEFT" : "RIGHT", Between(40, 1500));
    } else if (r <= 45) {
      Down("LEFT");
      Down("RIGHT");
      Wait(100, 800);
      Up("LEFT");
      Up("RIGHT");
    } else if (r <= 55) {
      Tap("PERIOD", Between(40, 300));
    } else if (r <= 60) {
      Tap(Chance(50) ? "KPPLUS" : "KPMINUS", Between(40, 300));
    } else if (r <= 64) {
      Tap("TAB", Chance(60) ? Between(40, 200) : Between(500, 3000));
    } else if (r <= 67) {
      Tap("A", Between(40, 200));
    } else if (r <= 71) {
      // The question, then N to go on.
      Down("ESC");
      Wait(200, 400);
      Up("ESC");
      Wait(200, 600);
      Tap("N", 150);
    } else if (r <= 73) {
      // N while Esc is still held keeps the question; N again goes on.
      Down("ESC");
      t_ += 300;
      Down("N");
      t_ += 150;
      Up("N");
      t_ += 200;
      Up("ESC");
      t_ += 300;
      Tap("N", 150);
    } else if (r <= 80) {
      Tap(CharacterKey(), Between(40, 300));
    } else if (r <= 84) {
      Type(Letters(Between(1, 3)) + (Chance(50) ? " " : "7") + Letters(Between(1, 3)));
    } else {
      Wait(500, 8000);
    }
    Wait(50, 600);
  }

  // The name entry after a game that beat the table. `least` is the fewest
  // characters the field can hold: keys left in the buffer and the Y that
  // ended the game may come before the typed ones.
  void NameEntry() {
    ++nameEntries;
    Wait(300, 700);
    int least = Between(2, 4);
    Type(Letters(least));
    for (int n = Between(0, 5); n > 0; --n) {
      Wait(100, 600);
      const int r = Between(1, 100);
      if (r <= 30) {
        Tap("BACKSPACE");
        least = std::max(0, least - 1);
      } else if (r <= 60) {
        const std::string more = Letters(Between(1, 4));
        Type(more);
        least = std::min(10, least + static_cast<int>(more.size()));
      } else if (r <= 75) {
        // A blank only stays after a character; commas and quotation marks
        // are refused.
        Type(Chance(50) ? "a b" : "x,\"y");
        least = std::min(10, least + 2);
      } else {
        // Held: the keyboard repeats it.
        Tap(LetterKey(), Between(700, 1200));
        least = std::min(10, least + 1);
      }
    }
    for (; least < 2; ++least) Type(Letters(1));
    Wait(200, 600);
    Tap(Chance(15) ? "ESC" : "ENTER");
    Wait(400, 800);
    Tap(LetterKey());  // the one more key the screen waits for
    Table();
  }
};

// The shortest trace reading that the soak needs: the scenario of each frame,
// and whether a game over count of 10 was seen.
struct TraceSummary {
  std::vector<int> scenarioRuns;  // consecutive equal values merged
  bool sawGameOver = false;
  bool playedBeforeMidnight = false, playedAfterMidnight = false;
  int frames = 0;
};

int FieldOf(const std::string& line, const char* key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? -99999 : std::stoi(line.substr(at + std::strlen(key)));
}

TraceSummary Summarise(const fs::path& traceFile) {
  TraceSummary s;
  std::ifstream in(traceFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 9, "{\"frame\":") != 0) continue;
    ++s.frames;
    const int scenario = FieldOf(line, "\"scenario\":");
    if (s.scenarioRuns.empty() || s.scenarioRuns.back() != scenario)
      s.scenarioRuns.push_back(scenario);
    if (FieldOf(line, "\"gameOverCount\":") == 10) s.sawGameOver = true;
    const int clock = FieldOf(line, "\"clock\":");
    if (clock >= kStartSeconds) s.playedBeforeMidnight = true;
    if (clock < kStartSeconds) s.playedAfterMidnight = true;
  }
  return s;
}

std::vector<int> Merged(const std::vector<int>& values) {
  std::vector<int> out;
  for (int v : values)
    if (out.empty() || out.back() != v) out.push_back(v);
  return out;
}

struct SoakRun {
  robust_test::ChildRun child;
  SoakScript script;
  double exitMs = -1;
  std::string table;
  TraceSummary trace;
};

// GRIMBLE_SOAK_SEED picks another session, to soak more than the usual one.
uint32_t SoakSeed() {
  const char* seed = std::getenv("GRIMBLE_SOAK_SEED");
  return seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 20261220u;
}

// The sanitizers keep freed memory aside to catch late uses of it, up to a
// quarter of a gigabyte: the resident set grows with every screen's reload
// until that is full. The memory runs keep almost nothing aside, and no leak
// check (its scan at exit raises the peak), so that what they measure is what
// the game holds.
constexpr const char* kMemoryAsanOptions = "detect_leaks=0:quarantine_size_mb=1";

SoakRun Soak(const std::string& name, int64_t lengthMs, bool withTrace,
             const char* asanOptions = robust_test::kChildAsanOptions) {
  SoakRun run{{}, SoakScript(SoakSeed()), -1, {}, {}};
  run.script.Generate(lengthMs);
  const fs::path dir = game_test::TempFolder("robust_soak_" + name);
  const fs::path data = game_test::CopyOfData(dir);
  game_test::WriteText(data / "HIGHSCOR.dat", kTable);
  game_test::WriteText(dir / "script.txt", run.script.text);
  // The trace is the only record of when the program ended, so even the
  // run that is only measured writes one.
  run.child = robust_test::RunChild(
      dir,
      {"--headless", "--data", data.string(), "--script", (dir / "script.txt").string(), "--trace",
       (dir / "trace.jsonl").string(), "--clock", kStartClock},
      /*limitSeconds=*/900, asanOptions);
  {
    // The exit line is the last one; read only the tail of a long trace.
    std::ifstream in(dir / "trace.jsonl", std::ios::binary | std::ios::ate);
    in.seekg(std::max<std::streamoff>(0, static_cast<std::streamoff>(in.tellg()) - 200));
    run.exitMs = robust_test::ExitTime(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  if (withTrace) run.trace = Summarise(dir / "trace.jsonl");
  run.table = game_test::ReadText(data / "HIGHSCOR.dat");
  // Kept to look at when the run went wrong.
  if (run.child.status == 0 && run.child.errors.empty()) fs::remove_all(dir);
  return run;
}

TEST(RobustSoak, AnHourOfRandomKeysThroughEveryScreenLeavesNoReport) {
  const SoakRun hour = Soak("hour", 60 * 60 * 1000, true);
  const SoakScript& s = hour.script;
  ASSERT_FALSE(hour.child.timedOut) << "the program hung";
  EXPECT_EQ(hour.child.signal, 0);
  EXPECT_EQ(hour.child.status, 0);
  EXPECT_EQ(hour.child.errors, "");
  EXPECT_FALSE(robust_test::HasSanitizerReport(hour.child.errors));

  // The program ended at the last Esc, in the main menu where the script
  // believed it was: the session followed the planned screens to the end.
  EXPECT_NEAR(hour.exitMs, static_cast<double>(s.finalEscMs), 5.0);
  EXPECT_GE(hour.exitMs, 3600e3);
  EXPECT_EQ(hour.trace.scenarioRuns, Merged(s.scenarios)) << "the games ran other scenarios";

  std::printf(
      "seed %u: %zu games, %d frames, %d options menus, %d help screens, %d tables, %d name "
      "entries\n",
      SoakSeed(), s.scenarios.size(), hour.trace.frames, s.options, s.helps, s.tables,
      s.nameEntries);
  // Every screen came up.
  EXPECT_GE(s.scenarios.size(), 10u);
  EXPECT_GE(s.options, 3);
  EXPECT_GE(s.helps, 1);
  EXPECT_GE(s.tables, 1);
  EXPECT_GE(s.nameEntries, 1);
  EXPECT_GE(s.handsOffEnds, 1);
  EXPECT_TRUE(hour.trace.sawGameOver);
  EXPECT_TRUE(hour.trace.playedBeforeMidnight && hour.trace.playedAfterMidnight);
  // Each name entry replaced one of the rows that any score beats.
  size_t beatable = 0;
  for (size_t at = hour.table.find("-999"); at != std::string::npos;
       at = hour.table.find("-999", at + 1))
    ++beatable;
  EXPECT_EQ(beatable, static_cast<size_t>(kBeatableRows - std::min(s.nameEntries, kBeatableRows)));
}

// The same session, an hour long and cut off after ten minutes: the hour
// peaks where its first ten minutes do.
TEST(RobustSoak, MemoryStaysFlatOverTheHour) {
  const SoakRun hour = Soak("memory_hour", 60 * 60 * 1000, false, kMemoryAsanOptions);
  const SoakRun tenMinutes = Soak("memory_ten", 10 * 60 * 1000, false, kMemoryAsanOptions);
  for (const SoakRun* run : {&hour, &tenMinutes}) {
    ASSERT_EQ(run->child.status, 0) << run->child.errors;
    EXPECT_NEAR(run->exitMs, static_cast<double>(run->script.finalEscMs), 5.0);
  }
  RecordProperty("peak_rss_kb_10min", std::to_string(tenMinutes.child.peakRssKb));
  RecordProperty("peak_rss_kb_60min", std::to_string(hour.child.peakRssKb));
  std::printf("peak RSS: %ld kB after 10 minutes, %ld kB after 60\n", tenMinutes.child.peakRssKb,
              hour.child.peakRssKb);
  EXPECT_LE(hour.child.peakRssKb, tenMinutes.child.peakRssKb + tenMinutes.child.peakRssKb / 10)
      << "memory grew with the length of the session";
}

}  // namespace
