/*
 * Checks the settings file and the command line options that can override it. Text goes through
 * ParseSettings into a Settings and a list of problems; SettingsText and SaveSettings take the way
 * back, and UpdateSettings reads, changes and rewrites a file in one call. The tests cover damaged
 * lines, files that cannot be read, two writers at once and failed saves. Most work on real files
 * in temporary folders, and the unreadable cases may run in a child process that has given up
 * root's powers.
 */
#include "host/desktop/settings.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

#include "game/run.h"
#include "host/start/options.h"

namespace {

namespace fs = std::filesystem;
using host::ParseSettings;
using host::Settings;
using host::pad::Input;

// The mapping is indexed by the input's number and holds key codes, with 0 for an input mapped to
// no key.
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
         // The names in the text become key codes: SPACE is 57 (0x39), Q is 0x10, and none is 0.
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
      // An ASSERT, because the next line indexes the first problem and must not run on an empty
      // list.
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
  // Both sets are needed: the defaults show that unchanged values are written out too, the changed
  // one that no value falls back to its default.
  for (const Settings& written : {Settings{}, changed}) {
    Settings read;
    read.volume = 77;  // every line of the file must set its setting
    std::vector<std::string> problems;
    ParseSettings(host::SettingsText(written), read, problems);
    // The message is evaluated only when the expectation fails, and then the list has a first
    // entry to index.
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
  // Copied before setenv is called, which may invalidate the pointer; after that, saved only tells
  // whether the variable was set at all.
  const std::string before = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(host::SettingsPath(), fs::path("/somewhere/config/grimblewheel/grimblewheel.ini"));
  // The XDG rules accept absolute paths only, so this value must give the same result as an unset
  // variable: .config below the home folder.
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
  EXPECT_EQ(host::LoadStoredSettings(file).settings.volume, 100)
      << "no file: the defaults, silently";
  Settings s;
  s.volume = 30;
  // An empty string means success. The folder "new" does not exist yet, so saving has to create it
  // as well.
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

  // A plain file stands where the parent folder should be, so the folder cannot be created,
  // whoever runs the test.
  game_test::WriteText(dir / "a-file", "");
  EXPECT_NE(host::SaveSettings(dir / "a-file" / "grimblewheel.ini", s), "")
      << "a folder that cannot be made is an error, not a crash";
}

struct OptionsCase {
  std::vector<const char*> args;
  bool ok;
  // Called only when ok is true, so the cases that must be refused can pass nullptr.
  bool (*holds)(const host::Options&);
};

void ExpectOptions(const std::vector<OptionsCase>& cases) {
  for (const OptionsCase& c : cases) {
    // Element 0 is the program's name, as in main, so the options under test start at element 1.
    std::vector<char*> argv{const_cast<char*>("grimblewheel")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    // Fresh for each case, so that no option carries over from the one before.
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
  // A count is optional and stands for 1 when left out, whichever order the options come in. Zero
  // and trailing characters, as in 7x, are refused, and so is a count together with a trace file
  // or without --headless.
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
         // With no arguments these four must test as false, the state that stands for "not given"
         // and leaves the settings file in charge.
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

// What the standard error received while `run` ran, through a pipe of its
// own: no temporary file, so that a user without a writable /tmp can too.
std::string StderrOf(const std::function<void()>& run) {
  int ends[2];
  if (pipe(ends) != 0) return "(no pipe)";
  // Keeps the real standard error open under another number so that it can be put back afterwards.
  const int saved = dup(2);
  dup2(ends[1], 2);
  // Descriptor 2 is now the only write end in this process. A second one left open would keep the
  // read loop below from ever seeing the end.
  close(ends[1]);
  // Nothing reads the pipe until this returns, so what it prints has to fit into the pipe's buffer
  // or the write would block for good.
  run();
  // Besides restoring the standard error this closes the last write end, which lets the loop below
  // stop when read returns 0.
  dup2(saved, 2);
  close(saved);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
  close(ends[0]);
  return text;
}

// Runs `look` as root without the capabilities that let root past the mode
// bits (for whom no mode bit hides a file otherwise) and hands back what it
// saw, a plain record sent back through a pipe; nothing when it could not
// run. Root stays the owner, so the folders above the test's own (a checkout
// in root's private home) are still walked as before.
template <typename Seen>
std::optional<Seen> AsRootWithoutItsPowers(const fs::path& dir, Seen (*look)(const fs::path& dir)) {
  // The record crosses the pipe as raw bytes, so it may hold no pointers to memory of its own, as
  // a std::string would.
  static_assert(std::is_trivially_copyable_v<Seen>);
  // A plain user is already bound by the mode bits, so no child process is needed.
  if (geteuid() != 0) return look(dir);
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    // Version 3 of the call takes two data structs, which together cover 64 capabilities; pid 0
    // means the caller. All zero drops every one of them, while the user id stays 0.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0) _exit(2);
    const Seen seen = look(dir);
    // _exit skips the exit handlers. A normal exit would run the one from ProcessFolder, which
    // could delete the test's folder while the parent still needs it.
    _exit(write(ends[1], &seen, sizeof seen) == sizeof seen ? 0 : 1);
  }
  // Must be closed before the read: if the child ends without writing, the read then returns 0
  // instead of waiting for this process's own write end.
  close(ends[1]);
  Seen seen{};
  // One read is enough for a small record, because a pipe write of up to PIPE_BUF bytes arrives in
  // one piece.
  const bool got = read(ends[0], &seen, sizeof seen) == sizeof seen;
  close(ends[0]);
  int status = 0;
  // Waited for even when the read failed, so that no zombie is left behind.
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return seen;
}

// What a game saw of a settings file it cannot read, at its start and at a
// change by a key.
struct UnreadableSeen {
  // Fixed arrays instead of strings keep the struct trivially copyable, as AsRootWithoutItsPowers
  // demands.
  char printed[1024];     // on the standard error at the start
  bool keptSomewhere;     // a file to keep changes in
  bool saidUnreadable;    // the change's "unreadable"
  char changeError[256];  // the change's error
  bool stillThere;        // the entry is still there
  bool asItWas;           // still a folder, or a file with its mode unchanged
};

// Only records what happens and expects nothing itself: it may run in the forked child, where a
// failed expectation would not reach the parent's test result. The load comes first, then the
// change, then a look at what is left on disk.
UnreadableSeen LookAtUnreadable(const fs::path& dir) {
  const fs::path file = dir / "grimblewheel.ini";
  UnreadableSeen seen{};
  bool keptSomewhere = false;
  // An empty file path in the loaded result means that there is nowhere to keep changes.
  const std::string printed =
      StderrOf([&] { keptSomewhere = !host::LoadStoredSettings(file).file.empty(); });
  std::snprintf(seen.printed, sizeof seen.printed, "%s", printed.c_str());
  seen.keptSomewhere = keptSomewhere;
  Settings kept;
  // The callback would set the volume to 90, so a rewrite in spite of the unreadable file would
  // show up in its text.
  const std::string err = host::UpdateSettings(
      file, [](Settings& s) { s.volume = 90; }, kept, seen.saidUnreadable);
  std::snprintf(seen.changeError, sizeof seen.changeError, "%s", err.c_str());
  struct stat st {};
  // lstat needs no read permission on the file itself, so it works on the write-only one. If it
  // fails, the zeroed st makes asItWas false too.
  seen.stillThere = lstat(file.c_str(), &st) == 0;
  // 0200 is the owner_write mode that the test gives its file.
  seen.asItWas = S_ISDIR(st.st_mode) || (st.st_mode & 0777) == 0200;
  return seen;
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
    const std::optional<UnreadableSeen> seen = AsRootWithoutItsPowers(dir, LookAtUnreadable);
    // An ASSERT, since the lines below dereference the record, and an empty one means that the
    // child could not do its work.
    ASSERT_TRUE(seen) << "the look as a plain user did not run";
    EXPECT_EQ(std::string(seen->printed),
              "grimblewheel: " + file.string() + ": cannot read the settings (" + c.why +
                  "); the defaults are used and the file is left as it is\n");
    EXPECT_FALSE(seen->keptSomewhere) << "changes are kept nowhere";
    EXPECT_TRUE(seen->saidUnreadable);
    EXPECT_NE(std::string(seen->changeError), "") << "the change says why it was not kept";
    EXPECT_TRUE(seen->stillThere);
    EXPECT_TRUE(seen->asItWas);
    // Read permission comes back only after the look is over; without it a plain user could not
    // read the text below.
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(game_test::ReadText(file), "[sound]\nvolume = 30\n") << "the file is as it was";
    }
    // The one entry is the file or folder that the case made, so a leftover temporary file would
    // raise the count to 2.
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
    // The thread has its own flag, because sharing the outer one with the second call would be a
    // data race.
    bool u = false;
    host::UpdateSettings(
        file,
        [](Settings& s) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          s.volume = 10;
        },
        keptA, u);
  });
  // Puts the second change at about 100 ms, inside the 300 ms that the first spends in its
  // callback. The first already holds its settings by then, with scale 0; if it wrote them over
  // the second's result, the scale of 3 would be lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host::UpdateSettings(
                file, [](Settings& s) { s.scale = 3; }, keptB, unreadable),
            "");
  // Joined before the file is read, so that both changes have ended and keptA is no longer in use.
  a.join();
  const host::SettingsFile read = host::ReadSettingsFile(file);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.settings.volume, 10);
  EXPECT_EQ(read.settings.scale, 3);
}

TEST(HostSettings, KeepsTheLinesItDidNotUnderstandAsCommentsOnARewrite) {
  const fs::path file = game_test::TempFolder("settings_kept_lines") / "grimblewheel.ini";
  // Holds each kind of leftover: an unknown name, an unknown section with a line in it, a bad
  // value with a carriage return, and a line without an equals sign. Only scale = 2 is understood.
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
    // The lines keep their order and their leading spaces, so "  odd line" follows "#? " with both
    // of its own, while the carriage return after loud is gone. Comparing the very end of the file
    // shows that the second rewrite added nothing after them.
    const std::string tail =
        "# Lines the game did not understand, kept as they were:\n#? zoom = 3\n#? [video]\n"
        "#? mode = crt\n#? volume = loud\n#?   odd line\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const host::SettingsFile read = host::ReadSettingsFile(file);
    EXPECT_TRUE(read.problems.empty()) << "the kept lines are comments";
    // The one good line survives a rewrite that changed only the volume.
    EXPECT_EQ(read.settings.scale, 2);
    EXPECT_EQ(read.settings.volume, volume);
  }
}

TEST(HostSettings, AFailedRenameReportsItsOwnError) {
  const fs::path dir = game_test::TempFolder("settings_rename");
  // A folder, not empty, where the file should go: the rename fails.
  fs::create_directories(dir / "grimblewheel.ini" / "inside");
  // Renaming a file onto a folder gives EISDIR. The message has to be for that error, not for one
  // from a later step such as tidying up.
  EXPECT_EQ(host::SaveSettings(dir / "grimblewheel.ini", Settings{}),
            std::error_code(EISDIR, std::generic_category()).message());
}

}  // namespace
