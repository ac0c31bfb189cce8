// Whole sessions: a run repeats byte for byte, a missing font stops the
// program at start-up, and a quit game still hands its score to the
// highscore entry.
#include <gtest/gtest.h>

#include "game/run.h"

namespace {

using namespace game_test;

// Each pass gets a folder of its own. RunScript changes into it before starting the program, so
// the relative name out.wav ends up there, beside the two pictures read back below.
TEST(GameSession, ScriptedRunIsByteIdenticalTwice) {
  const std::string script = ScriptFile("determinism.txt");
  std::string outputs[2][4];
  for (int k = 0; k < 2; ++k) {
    const fs::path dir = TempFolder("twice_" + std::to_string(k));
    const GameRun run = RunScript(dir, script, GRIMBLE_DATA_DIR, "--wav out.wav");
    ASSERT_EQ(run.status, 0) << run.errors;
    outputs[k][0] = run.trace;
    outputs[k][1] = ReadText(dir / "frame.png");
    outputs[k][2] = ReadText(dir / "later.png");
    outputs[k][3] = ReadText(dir / "out.wav");
  }
  for (int i = 0; i < 4; ++i) {
    // ReadText returns an empty string for a file it cannot open, so two missing outputs would
    // compare as equal without this check.
    EXPECT_FALSE(outputs[0][i].empty()) << "output " << i;
    // Comparing inside EXPECT_TRUE keeps the picture and sound bytes out of the failure message.
    EXPECT_TRUE(outputs[0][i] == outputs[1][i]) << "output " << i << " differs";
  }
  // The run did something worth repeating: kills, a mine, sounds.
  GameRun run;
  // ParseTrace works from the trace text alone, so the saved text of the first run is enough to
  // get its frames and sounds back.
  run.trace = outputs[0][0];
  ParseTrace(run);
  ASSERT_FALSE(run.frames.empty());
  EXPECT_GT(run.frames.back().Int("kills"), 0);
  EXPECT_FALSE(run.sounds.empty());
  EXPECT_TRUE(FirstFrame(run, [](const Frame& f) { return f.Int("mineLocked") == -1; }));
}

TEST(GameSession, TraceCarriesTheGameStateOfEveryFrame) {
  const GameRun run = RunScript(TempFolder("fields"), ScriptFile("start_city.txt") + "+1000 end\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_FALSE(run.frames.empty());
  const std::string first = run.trace.substr(0, run.trace.find('\n'));
  // The names in the order they are written.
  std::vector<std::string> names;
  // Each pass takes one quoted name and goes on after its closing quote. In {"frame":1 the quotes
  // are at 1 and 7, so substr(2, 5) gives frame. This relies on the values having no quotes of
  // their own.
  for (size_t at = first.find('"'); at != std::string::npos; at = first.find('"', at + 1)) {
    const size_t end = first.find('"', at + 1);
    names.push_back(first.substr(at + 1, end - at - 1));
    at = end;
  }
  // The order counts here. Frame keeps its numbers in a map sorted by name, so the written order
  // can be seen only in the raw line.
  const std::vector<std::string> expected = {
      "frame",         "t",          "clock",     "scenario",      "carX",         "carY",
      "carHeading",    "carVelX",    "carVelY",   "kills",         "carDestroyed", "heroAlive",
      "gameOverCount", "mineLocked", "mineBlast", "mineTriggered", "mineX",        "mineY",
      "heroX",         "heroY",      "cameraX",   "cameraY",       "animPhase",    "speedLevel",
      "soundOn",       "showFps",    "fps",       "particleCount", "rng",          "enemies"};
  EXPECT_EQ(names, expected);
  for (const Frame& f : run.frames) {
    ASSERT_EQ(f.enemies.size(), 32u);
    for (const auto& e : f.enemies) ASSERT_EQ(e.size(), 10u);
    EXPECT_LT(f.Int("rng"), 1 << 24);
  }
  // Frames are numbered from 1 without gaps; time and clock move forward.
  for (size_t k = 0; k < run.frames.size(); ++k) {
    EXPECT_EQ(run.frames[k].Int("frame"), static_cast<int>(k + 1));
    if (k > 0) {
      // Virtual time must grow with each frame, but two neighbouring frames may show the same
      // clock.
      EXPECT_GT(run.frames[k].T(), run.frames[k - 1].T());
      EXPECT_GE(run.frames[k].value.at("clock"), run.frames[k - 1].value.at("clock"));
    }
  }
}

TEST(GameSession, OtherStartTimesPlaceTheEnemiesElsewhere) {
  const std::string script = ScriptFile("start_city.txt") + "+1000 end\n";
  const GameRun noon = RunScript(TempFolder("noon"), script);
  const GameRun evening =
      RunScript(TempFolder("evening"), script, GRIMBLE_DATA_DIR, "--clock 18:30:00.00");
  ASSERT_FALSE(noon.frames.empty());
  ASSERT_FALSE(evening.frames.empty());
  EXPECT_NE(noon.frames.front().enemies, evening.frames.front().enemies);
  // The clock counts seconds from midnight: 18:30 is 66600, so the first frame must show between
  // 66600.5 and 66600.9.
  EXPECT_NEAR(evening.frames.front().value.at("clock"), 18.5 * 3600 + 0.7, 0.2);
}

TEST(GameSession, MissingFontStopsTheProgramAtStartUp) {
  const fs::path dir = TempFolder("no_font");
  const fs::path data = CopyOfData(dir);
  for (const auto& entry : fs::directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    // Lower case on both sides finds the font however the data folder spells its name.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "font.fnt") fs::remove(entry.path());
  }
  const GameRun run = RunScript(dir, ScriptFile("start_city.txt"), data);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "grimblewheel: font.fnt: File not found\n");
  EXPECT_TRUE(run.frames.empty());
  // A failed start still leaves an exit line in the trace, with the same code as the process.
  EXPECT_TRUE(run.sawExit);
  EXPECT_EQ(run.exitInTrace, 1);
}

// With "save highscore" on and a table the score beats, quitting with Y
// leads to the name entry, and the name lands in the file.
TEST(GameSession, GameQuitWithYStillEntersTheHighscore) {
  const fs::path dir = TempFolder("quit_highscore");
  const fs::path data = CopyOfData(dir);
  // Four names come first, then their four scores in the same order. The lowest score is -1 so
  // that a game without a kill, worth 0, still earns a row.
  WriteText(data / "HIGHSCOR.dat", "Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n");
  // In the type line the doubled backslash hands the script a backslash and an n, not a line
  // break. The 1500 ms after it outlast the 960 ms of typing, so SPACE is not taken into the name.
  const std::string script =
      "100  tap UP          # Options\n"
      "+200 tap ENTER\n"
      "+300 tap UP          # save highscore\n"
      "+200 tap UP\n"
      "+200 tap ENTER       # no -> yes\n"
      "+200 tap DOWN\n"
      "+200 tap DOWN\n"
      "+200 tap ENTER       # exit menu\n"
      "+300 tap UP          # Play\n"
      "+150 tap UP\n"
      "+150 tap UP\n"
      "+150 tap UP\n"
      "+150 tap ENTER\n"
      "+1000 tap ESC\n"
      "+500 tap Y\n"
      "+1000 type Quitter\\n\n"
      "+1500 tap SPACE      # the key after the name (typing takes 960 ms)\n"
      "+1000 tap SPACE      # leaves the table\n"
      "+1000 end\n";
  const GameRun run = RunScript(dir, script, data);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(run.frames.back().Int("kills"), 0);
  const std::string table = ReadText(data / "HIGHSCOR.dat");
  // 0 beats only the last row: the new row takes its place.
  EXPECT_EQ(table, "Ann\r\nBob\r\nCid\r\nQuitter\r\n 3 \r\n 2 \r\n 1 \r\n 0 \r\n");
}

}  // namespace
