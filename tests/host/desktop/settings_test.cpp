#include "host/desktop/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/run.h"
#include "host/start/options.h"

namespace {

namespace fs = std::filesystem;
using host::ParseSettings;
using host::Settings;
using host::pad::Input;

uint16_t Mapped(const Settings& s, Input input) { return s.padMapping[static_cast<int>(input)]; }

TEST(HostSettings, ReadsEachSettingAndReportsDamagedLinesByNumberLeavingThemAsTheyWere) {
  struct Case {
    const char* text;
    const char* problem;  // the one expected, or empty
    bool (*holds)(const Settings&);
  };
  const Case cases[] = {
      {"[window]\nscale = 3\n", "", [](const Settings& s) { return s.scale == 3; }},
      {"[WINDOW]\n  Fullscreen=YES  \r\n", "", [](const Settings& s) { return s.fullscreen; }},
      {"# a comment\n; another\n\n[window]\nsquare-pixels = on # as I like it\n", "",
       [](const Settings& s) { return s.squarePixels; }},
      {"[window]\npause-when-minimised = no\npause-on-focus-loss = 1\n", "",
       [](const Settings& s) { return !s.pauseWhenMinimised && s.pauseOnFocusLoss; }},
      {"[sound]\nvolume = 0\n", "", [](const Settings& s) { return s.volume == 0; }},
      {"[controller]\na = SPACE\nx = none\nleft-shoulder = Q\ndead-zone = 40\n", "",
       [](const Settings& s) {
         return Mapped(s, Input::kA) == 57 && Mapped(s, Input::kX) == 0 &&
                Mapped(s, Input::kLeftShoulder) == 0x10 && s.deadZone == 40;
       }},
      {"[window]\nscale = 17\n", "2: scale needs a whole number from 0 to 16",
       [](const Settings& s) { return s.scale == 0; }},
      {"[sound]\nvolume = 50%\n", "2: volume needs a whole number from 0 to 100",
       [](const Settings& s) { return s.volume == 100; }},
      {"[window]\nfullscreen = maybe\n", "2: fullscreen needs yes or no",
       [](const Settings& s) { return !s.fullscreen; }},
      {"scale = 2\n", "1: 'scale' is outside any [section]",
       [](const Settings& s) { return s.scale == 0; }},
      {"[window]\nvolume = 10\n", "2: unknown setting 'volume' in [window]",
       [](const Settings& s) { return s.volume == 100; }},
      {"[window]\nscale 2\n[sound]\nvolume = 30\n", "2: expected NAME = VALUE",
       [](const Settings& s) { return s.volume == 30; }},
      {"[video]\nscale = 2\n[sound]\nvolume = 30\n", "1: unknown section [video]",
       [](const Settings& s) { return s.scale == 0 && s.volume == 30; }},
      {"[window\nscale = 2\n", "1: a section name ends with ]",
       [](const Settings& s) { return s.scale == 0; }},
      {"[controller]\nb = BUTTON\n", "2: unknown key 'BUTTON' for b",
       [](const Settings& s) { return Mapped(s, Input::kB) == 1; }},
      {"[controller]\nz = ENTER\n", "2: unknown setting 'z' in [controller]",
       [](const Settings& s) { return Mapped(s, Input::kA) == 0x1C; }},
      {"\xff\xfe[window]\n", "1: expected NAME = VALUE",
       [](const Settings& s) { return s.scale == 0; }},
  };
  for (const Case& c : cases) {
    Settings s;
    std::vector<std::string> problems;
    ParseSettings(c.text, s, problems);
    if (*c.problem) {
      ASSERT_EQ(problems.size(), 1u) << c.text;
      EXPECT_EQ(problems[0], c.problem) << c.text;
    } else {
      EXPECT_TRUE(problems.empty()) << c.text << (problems.empty() ? "" : problems[0]);
    }
    EXPECT_TRUE(c.holds(s)) << c.text;
  }
}

TEST(HostSettings, WritesAFileThatReadsBackTheSameSettings) {
  Settings changed;
  changed.scale = 5;
  changed.fullscreen = true;
  changed.squarePixels = true;
  changed.pauseWhenMinimised = false;
  changed.pauseOnFocusLoss = true;
  changed.volume = 40;
  changed.deadZone = 10;
  changed.padMapping[static_cast<int>(Input::kY)] = 0x31;   // N
  changed.padMapping[static_cast<int>(Input::kBack)] = 0;   // none
  changed.padMapping[static_cast<int>(Input::kUp)] = 0x48;  // keypad 8, by its number
  for (const Settings& written : {Settings{}, changed}) {
    Settings read;
    read.volume = 77;  // every line of the file must set its setting
    std::vector<std::string> problems;
    ParseSettings(host::SettingsText(written), read, problems);
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(read.scale, written.scale);
    EXPECT_EQ(read.fullscreen, written.fullscreen);
    EXPECT_EQ(read.squarePixels, written.squarePixels);
    EXPECT_EQ(read.pauseWhenMinimised, written.pauseWhenMinimised);
    EXPECT_EQ(read.pauseOnFocusLoss, written.pauseOnFocusLoss);
    EXPECT_EQ(read.volume, written.volume);
    EXPECT_EQ(read.deadZone, written.deadZone);
    EXPECT_EQ(read.padMapping, written.padMapping);
  }
}

TEST(HostSettings, LivesInTheUsersConfigFolder) {
  const char* saved = getenv("XDG_CONFIG_HOME");
  const std::string before = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(host::SettingsPath(), fs::path("/somewhere/config/grimblewheel/grimblewheel.ini"));
  setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  const fs::path home = getenv("HOME") ? getenv("HOME") : ".";
  EXPECT_EQ(host::SettingsPath(), home / ".config/grimblewheel/grimblewheel.ini");
  if (saved) {
    setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(HostSettings, SavesIntoANewFolderInOneStepAndReportsDamageWithTheFileName) {
  const fs::path dir = game_test::TempFolder("settings_save");
  const fs::path file = dir / "new" / "grimblewheel.ini";
  EXPECT_EQ(host::LoadSettings(file).volume, 100) << "no file: the defaults, silently";
  Settings s;
  s.volume = 30;
  ASSERT_EQ(host::SaveSettings(file, s), "");
  EXPECT_EQ(host::LoadSettings(file).volume, 30);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left beside it";

  game_test::WriteText(file, "[sound]\nvolume = 20\nvolume = loud\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::LoadSettings(file).volume, 20);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "grimblewheel: " + file.string() + ":3: volume needs a whole number from 0 to 100\n");

  game_test::WriteText(dir / "a-file", "");
  EXPECT_NE(host::SaveSettings(dir / "a-file" / "grimblewheel.ini", s), "")
      << "a folder that cannot be made is an error, not a crash";
}

TEST(HostOptions, WindowOptionsOverrideTheSettingsOnlyWhenGiven) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool (*holds)(const host::Options&);
  };
  const Case cases[] = {
      {{},
       true,
       [](const host::Options& o) {
         return !o.fullscreen && !o.scale && !o.volume && !o.squarePixels;
       }},
      {{"--fullscreen", "--windowed"},
       true,
       [](const host::Options& o) { return o.fullscreen == false; }},
      {{"--volume", "0", "--scale", "16"},
       true,
       [](const host::Options& o) { return o.volume == 0 && o.scale == 16; }},
      {{"--volume", "101"}, false, nullptr},
      {{"--volume", ""}, false, nullptr},
      {{"--volume"}, false, nullptr},
      {{"--scale", "0"}, false, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("grimblewheel")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    host::Options options;
    std::string error;
    EXPECT_EQ(host::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok)
        << (c.args.empty() ? "" : c.args[0]) << " " << error;
    if (c.ok) {
      EXPECT_TRUE(c.holds(options)) << (c.args.empty() ? "" : c.args[0]);
    }
  }
}

}  // namespace
