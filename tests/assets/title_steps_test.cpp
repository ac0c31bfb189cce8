// The title source's drawing steps, built by the asset tool and shown by the
// game's own loader, and the build refusing a picture the menu's cursor would
// eat into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/sheets.h"

#ifdef GRIMBLE_ASSET_TOOL

namespace {

namespace fs = std::filesystem;

// Colour 24 round every cursor spot of the menu, as any title must have.
constexpr const char* kPanel = "fill 4 124 60 56 24\n";

// Sprite 1: three pixels, the last one clear. Sprite 2: a mask of one pixel.
constexpr const char* kSprites =
    "legend . 0\nlegend a 50\nlegend b 51\nlegend X 1\n"
    "sprite 1 3 1\nab.\n"
    "sprite 2 1 1\nX\n";

// Builds small title pictures with the asset tool in a private copy of the assets and checks
// either the pixels the game then shows or the tool's refusal. SetUp makes the copy and swaps in
// the test sprites, Build writes a title source and runs the tool as a separate process, and Shown
// loads the result in a headless machine. Shown needs a successful Build first, and its pointer is
// read while that machine is still running. Refusal tests stop after Build and look at the exit
// status and the start of the error text.
class TitleSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep tests running at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("grimble_title_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // A process id can come round again, so a directory left by an earlier run is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The whole tree is copied because the tool builds from a directory; the real sources stay
    // untouched.
    fs::copy(fs::path(GRIMBLE_SOURCE_DIR) / "assets", dir_ / "assets", fs::copy_options::recursive);
    std::ofstream(dir_ / "assets" / "title.sprites", std::ios::binary | std::ios::trunc)
        << kSprites;
  }
  void TearDown() override {
    // Also runs after tests that never called Shown, when no machine has been started.
    host::testing::StopMachine();
    fs::remove_all(dir_);
  }

  // Builds the data files with this title source; the tool's status and
  // its standard error.
  int Build(const std::string& title, std::string* err = nullptr) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool reads it. Truncating lets one test call Build repeatedly.
    std::ofstream(dir_ / "assets" / "title.txt", std::ios::binary | std::ios::trunc) << title;
    const fs::path errFile = dir_ / "stderr.txt";
    // The quotes keep paths with spaces in one piece. Standard output is dropped and standard
    // error goes to a file that can be read back.
    const std::string command = std::string("\"") + GRIMBLE_ASSET_TOOL + "\" build \"" +
                                (dir_ / "assets").string() + "\" \"" + (dir_ / "out").string() +
                                "\" >/dev/null 2>\"" + errFile.string() + "\"";
    const int raw = std::system(command.c_str());
    if (err) {
      std::ifstream in(errFile, std::ios::binary);
      err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // std::system gives a wait status, not the exit code itself. A tool ended by a signal yields
    // -1, which matches neither the 0 nor the 1 that tests expect.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The screen after the game loads the built picture as the menu does.
  const uint8_t* Shown() {
    // EXPECT is used because ASSERT needs a function returning void, and this one returns the
    // page.
    EXPECT_EQ(host::testing::StartMachine({.dataDir = (dir_ / "out").string()}), "");
    EXPECT_EQ(host::testing::RunGame([] {
                host::SetMode13h();
                platform::LoadScreenImage("grimble.gfx", 316);
              }),
              -1);
    return host::ScreenPage();
  }

  fs::path title() const { return dir_ / "assets" / "title.txt"; }

  fs::path dir_;
};

TEST_F(TitleSteps, DrawWhereAndHowTheSourceSays) {
  // Steps take effect in order: the last fill clears a 2 by 2 hole in the 4 by 4 square of colour
  // 93 drawn just before it.
  ASSERT_EQ(Build(std::string("font font.sprites\nsheet title.sprites\n") + kPanel +
                  "sprite 1 100 100 mirror\n"
                  "sprite 1 100 104 2\n"
                  "logo 2 200 100 2 60 61 70 71 depth 2 80\n"
                  "line 10 50 14 54 90\n"
                  "disc 60 60 2 91 92\n"
                  "fill 150 20 4 4 93\n"
                  "fill 151 21 2 2 0\n"),
            0);
  const uint8_t* screen = Shown();
  struct Case {
    const char* what;
    int x, y;
    uint8_t colour;
  };
  // Sprite 1 is 50, 51, clear, so mirrored at x 100 it reads clear, 51, 50. At scale 2 the 50
  // fills x 100 to 101 and the 51 x 102 to 103, both over y 104 to 105. The logo's single pixel
  // becomes a face on rows 100 and 101, with its side on rows 102 and 103. The disc's corner at
  // (58, 58) is 2 off both ways, a squared distance of 8 against a radius squared of 4.
  const Case cases[] = {
      {"mirrored: the clear pixel comes first and stays clear", 100, 100, 0},
      {"mirrored: then the second pixel", 101, 100, 51},
      {"mirrored: the first pixel last", 102, 100, 50},
      {"scaled: each pixel two wide", 101, 104, 50},
      {"scaled: each pixel two tall", 102, 105, 51},
      {"logo face, upper band", 200, 100, 70},
      {"logo face, lower band", 201, 101, 71},
      {"logo side under the face", 200, 102, 80},
      {"logo side, its last row", 201, 103, 80},
      {"logo outline round face and side", 199, 104, 60},
      {"logo outline above the face", 200, 99, 60},
      {"logo shadow down and right", 204, 106, 61},
      {"line's far end", 14, 54, 90},
      {"line's middle", 12, 52, 90},
      {"disc's top half", 60, 58, 91},
      {"disc's bottom half", 60, 62, 92},
      {"disc is round: its box's corner stays clear", 58, 58, 0},
      {"a fill of colour 0 clears what lay under it", 151, 21, 0},
      {"and leaves the rest", 150, 20, 93},
  };
  for (const Case& c : cases) EXPECT_EQ(screen[c.y * 320 + c.x], c.colour) << c.what;
}

TEST_F(TitleSteps, ScatteredStarsAndWindowsComeOutTheSameOnEveryBuild) {
  const std::string source = std::string("sheet title.sprites\n") + kPanel +
                             "stars 100 10 100 40 60 31 29\n"
                             "windows 100 60 60 30 4 5 33 34\n";
  ASSERT_EQ(Build(source), 0);
  const uint8_t* shown = Shown();
  // The pixels are copied out because the pointer leads into the machine's page and that machine
  // is stopped next.
  const std::vector<uint8_t> first(shown, shown + 64000);
  host::testing::StopMachine();
  ASSERT_EQ(Build(source), 0);
  shown = Shown();
  const std::vector<uint8_t> second(shown, shown + 64000);
  // Comparing whole pages also catches a star or window that moved while the counts stayed equal.
  EXPECT_EQ(first, second);

  int stars = 0, lit = 0, dark = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 100; x < 200; ++x) stars += first[y * 320 + x] != 0;
  // Spacing 4 across 60 pixels gives 15 columns and spacing 5 down 30 pixels gives 6 rows. Those
  // 90 windows of four pixels make 360 in the two colours together.
  for (int y = 60; y < 90; ++y)
    for (int x = 100; x < 160; ++x) {
      lit += first[y * 320 + x] == 33;
      dark += first[y * 320 + x] == 34;
    }
  EXPECT_GT(stars, 30);  // a few may land on one another
  // Each of the 60 stars can set at most one pixel, and overlaps only lower the count.
  EXPECT_LE(stars, 60);
  // 15 by 6 windows of 2x2, some lit and some not.
  EXPECT_EQ((lit + dark) / 4, 15 * 6);
  EXPECT_GT(lit, 0);
  EXPECT_GT(dark, 0);
}

TEST_F(TitleSteps, BuildRefusesAPictureTheCursorsErasingWouldEatInto) {
  struct Case {
    const char* what;
    std::string steps;
    const char* row;
  };
  // Each cursor row needs colour 24 for 4 pixels above and below. The short panel ends at y 171,
  // enough for row 161 but not for 170, which reaches 174. The stray pixel at (20, 150) lies
  // inside the square of row 152, which starts at y 148, and below that of row 143, which ends at
  // 147.
  const Case cases[] = {
      {"no panel at all", "", "(17, 134)"},
      {"panel too short for the Quit row", "fill 4 124 60 48 24\n", "(17, 170)"},
      {"a label touching the cursor's ring", std::string(kPanel) + "fill 20 150 1 1 31\n",
       "(17, 152)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    EXPECT_EQ(Build("sheet title.sprites\n" + c.steps, &err), 1);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test and the rest of the message may vary.
    EXPECT_EQ(err.rfind("grimble-assets: " + title().string() + ": the menu cursor at " + c.row, 0),
              0u)
        << err;
  }
}

TEST_F(TitleSteps, BrokenStepsNameTheFileAndLine) {
  struct Case {
    const char* what;
    const char* steps;
    const char* where;
  };
  // Blank lines and comments count towards the line number, hence 3 for the unknown step and 2 for
  // the disc. None of these sources draws the cursor panel, so a broken step has to be reported
  // before the cursor check.
  const Case cases[] = {
      {"unknown step", "sheet title.sprites\n\nsquare 1 2 3\n", ":3: "},
      {"sprite scale that is no number", "sheet title.sprites\nsprite 1 0 0 big\n", ":2: "},
      {"logo band that is no number", "sheet title.sprites\nlogo 2 0 0 1 1 1 70 red\n", ":2: "},
      {"logo depth without its side colour", "sheet title.sprites\nlogo 2 0 0 1 1 1 70 depth 2\n",
       ":2: "},
      {"disc without colours", "# the sun\ndisc 10 10 4\n", ":2: "},
      {"windows too close together", "windows 0 0 10 10 2 5 1 2\n", ":1: "},
      {"line missing its colour", "line 0 0 5 5\n", ":1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    EXPECT_EQ(Build(c.steps, &err), 1);
    EXPECT_EQ(err.rfind("grimble-assets: " + title().string() + c.where, 0), 0u) << err;
  }
}

}  // namespace

#endif  // GRIMBLE_ASSET_TOOL
