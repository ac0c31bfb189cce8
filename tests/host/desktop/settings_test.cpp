#include "host/desktop/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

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
      // Echoed text is cut to a sensible length, its control bytes escaped.
      {"[window]\nzoomzoomzoomzoomzoomzoomzoomzoomzoomzoomzoom = 1\n",
       "2: unknown setting 'zoomzoomzoomzoomzoomzoomzoomzoomzoomzoom...' in [window]",
       [](const Settings& s) { return s.scale == 0; }},
      {"[window]\n\x1b[2J\x07\xff = 1\n", "2: unknown setting '\\x1B[2J\\x07\\xFF' in [window]",
       [](const Settings& s) { return s.scale == 0; }},
      {"[Sound\x1b[2J]\nvolume = 5\n", "1: unknown section [Sound\\x1B[2J]",
       [](const Settings& s) { return s.volume == 100; }},
      // A byte-order mark before the first section, as some editors save.
      {"\xEF\xBB\xBF[window]\nscale = 2\n", "", [](const Settings& s) { return s.scale == 2; }},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[window]\n", "1: expected NAME = VALUE",
       [](const Settings& s) { return s.scale == 0; }},
      {"[controller]\na = \x1b]0;x\x07\n", "2: unknown key '\\x1B]0;x\\x07' for a",
       [](const Settings& s) { return Mapped(s, Input::kA) == 0x1C; }},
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
  EXPECT_EQ(host::LoadStoredSettings(file).settings.volume, 100) << "no file: the defaults, silently";
  Settings s;
  s.volume = 30;
  ASSERT_EQ(host::SaveSettings(file, s), "");
  EXPECT_EQ(host::LoadStoredSettings(file).settings.volume, 30);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left beside it";

  game_test::WriteText(file, "[sound]\nvolume = 20\nvolume = loud\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::LoadStoredSettings(file).settings.volume, 20);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "grimblewheel: " + file.string() + ":3: volume needs a whole number from 0 to 100\n");

  // Any file of some other kind damages every line: the first few are said.
  std::string many = "[sound]\n";
  for (int i = 0; i < 10000; ++i) many += "volume = loud\n";
  game_test::WriteText(file, many);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::LoadStoredSettings(file).settings.volume, 100);
  std::string expected;
  for (int line = 2; line <= 6; ++line)
    expected += "grimblewheel: " + file.string() + ":" + std::to_string(line) +
                ": volume needs a whole number from 0 to 100\n";
  expected += "grimblewheel: " + file.string() + ": 9995 more lines not understood\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);

  game_test::WriteText(dir / "a-file", "");
  EXPECT_NE(host::SaveSettings(dir / "a-file" / "grimblewheel.ini", s), "")
      << "a folder that cannot be made is an error, not a crash";
}

struct OptionsCase {
  std::vector<const char*> args;
  bool ok;
  bool (*holds)(const host::Options&);
};

void ExpectOptions(const std::vector<OptionsCase>& cases) {
  for (const OptionsCase& c : cases) {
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

TEST(HostOptions, TimedemoTakesACountOnlyForAHeadlessRunWithoutOutputs) {
  ExpectOptions({
      {{"--headless", "--timedemo", "40"},
       true,
       [](const host::Options& o) { return o.timedemo && o.timedemoRuns == 40; }},
      {{"--timedemo", "--headless"},
       true,
       [](const host::Options& o) { return o.timedemo && o.timedemoRuns == 1 && o.headless; }},
      {{"--headless", "--timedemo", "0"}, false, nullptr},
      {{"--headless", "--timedemo", "7x"}, false, nullptr},
      {{"--timedemo", "2"}, false, nullptr},  // a window plays once
      {{"--headless", "--timedemo", "2", "--trace", "t.jsonl"}, false, nullptr},
  });
}

TEST(HostOptions, WindowOptionsOverrideTheSettingsOnlyWhenGiven) {
  ExpectOptions({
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
  });
}

}  // namespace

namespace {

// Runs `check` as a user who is not root when the tests run as root (for
// whom no mode bit hides a file); its result is whether it held.
bool AsPlainUser(const fs::path& dir, const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const uid_t nobody = 65534;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (lchown(e.path().c_str(), nobody, nobody) != 0) return false;
  if (chown(dir.c_str(), nobody, nobody) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HostSettings, NeverRewritesAFileItCannotReadAndSaysSoOnce) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& file);
    const char* why;
  };
  const Case cases[] = {
      {"write_only",
       [](const fs::path& file) {
         game_test::WriteText(file, "[sound]\nvolume = 30\n");
         fs::permissions(file, fs::perms::owner_write);
       },
       "Permission denied"},
      {"a_folder", [](const fs::path& file) { fs::create_directories(file / "inside"); },
       "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = game_test::TempFolder(std::string("settings_unreadable_") + c.name);
    const fs::path file = dir / "grimblewheel.ini";
    c.make(file);
    const std::string expected = "grimblewheel: " + file.string() + ": cannot read the settings (" +
                                 c.why + "); the defaults are used and the file is left as it is\n";
    const bool held = AsPlainUser(dir, [&] {
      ::testing::internal::CaptureStderr();
      const host::StoredSettings stored = host::LoadStoredSettings(file);
      const std::string printed = ::testing::internal::GetCapturedStderr();
      Settings kept;
      bool unreadable = false;
      const std::string err = host::UpdateSettings(
          file, [](Settings& s) { s.volume = 90; }, kept, unreadable);
      struct stat st {};
      return printed == expected && stored.file.empty() && unreadable && !err.empty() &&
             lstat(file.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || (st.st_mode & 0777) == 0200);
    });
    EXPECT_TRUE(held);
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(game_test::ReadText(file), "[sound]\nvolume = 30\n") << "the file is as it was";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "nothing written beside it";
  }
}

TEST(HostSettings, TwoGamesChangingSettingsAtOnceBothKeepTheirChange) {
  const fs::path file = game_test::TempFolder("settings_two_games") / "grimblewheel.ini";
  ASSERT_EQ(host::SaveSettings(file, Settings{}), "");
  Settings keptA, keptB;
  bool unreadable = false;
  // The first change is slow: the second game reads the file meanwhile.
  std::thread a([&] {
    bool u = false;
    host::UpdateSettings(
        file,
        [](Settings& s) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          s.volume = 10;
        },
        keptA, u);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host::UpdateSettings(
                file, [](Settings& s) { s.scale = 3; }, keptB, unreadable),
            "");
  a.join();
  const host::SettingsFile read = host::ReadSettingsFile(file);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.settings.volume, 10);
  EXPECT_EQ(read.settings.scale, 3);
}

TEST(HostSettings, KeepsTheLinesItDidNotUnderstandAsCommentsOnARewrite) {
  const fs::path file = game_test::TempFolder("settings_kept_lines") / "grimblewheel.ini";
  game_test::WriteText(file,
                       "[window]\nscale = 2\nzoom = 3\n[video]\nmode = crt\n[sound]\n"
                       "volume = loud\r\n  odd line\n");
  for (int volume : {50, 60}) {  // the second rewrite keeps them once
    Settings kept;
    bool unreadable = false;
    ASSERT_EQ(host::UpdateSettings(
                  file, [&](Settings& s) { s.volume = volume; }, kept, unreadable),
              "");
    const std::string text = game_test::ReadText(file);
    const std::string tail =
        "# Lines the game did not understand, kept as they were:\n#? zoom = 3\n#? [video]\n"
        "#? mode = crt\n#? volume = loud\n#?   odd line\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const host::SettingsFile read = host::ReadSettingsFile(file);
    EXPECT_TRUE(read.problems.empty()) << "the kept lines are comments";
    EXPECT_EQ(read.settings.scale, 2);
    EXPECT_EQ(read.settings.volume, volume);
  }
}

TEST(HostSettings, AFailedRenameReportsItsOwnError) {
  const fs::path dir = game_test::TempFolder("settings_rename");
  // A folder, not empty, where the file should go: the rename fails.
  fs::create_directories(dir / "grimblewheel.ini" / "inside");
  EXPECT_EQ(host::SaveSettings(dir / "grimblewheel.ini", Settings{}),
            std::error_code(EISDIR, std::generic_category()).message());
}

}  // namespace
