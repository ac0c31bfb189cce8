/*
 * Drives the host machine through simulated keys, a simulated clock and real files in a temporary
 * directory. StartMachine and the saving calls return an error text, empty on success, and a test
 * starts its machine before using it. Keys go either to an installed handler or to the system's
 * key buffer, and time moves only when a test advances it or yields. The file tests share a
 * fixture that owns the directory, and settings that reach beyond one machine, such as the save
 * directory or an environment variable, are put back at the end of the test.
 */
#include "host/machine/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/host.h"
#include "host/scripted/trace.h"
#include "host/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using host::testing::StartMachine;

// The handler receives a byte and no context, so it records into this shared vector. A test clears
// it before installing the handler, or it would count bytes from an earlier test.
std::vector<uint8_t> received;
void RecordScanByte(uint8_t byte) { received.push_back(byte); }

TEST(HostMachine, SendsScanBytesToTheHandlerWithPrefixAndReleaseBit) {
  ASSERT_EQ(StartMachine({}), "");
  received.clear();
  host::SetKeyInterrupt(RecordScanByte);
  host::testing::PressKey(0xE048);  // cursor Up
  host::testing::ReleaseKey(0xE048);
  host::testing::PressKey(30);  // A
  host::testing::ReleaseKey(30);
  // A code with 0xE0 in its high byte goes out as two bytes, and a release sets bit 7 of the last
  // one: 0x48 becomes 0xC8, and 30, which is 0x1E, becomes 0x9E.
  EXPECT_EQ(received, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8, 0x1E, 0x9E}));
  host::BufferedKey key;
  EXPECT_FALSE(host::KeyBufferPeek(key)) << "nothing reaches the buffer while a handler is set";
  // Takes the recorder out again so that it does not stay installed after the test.
  host::SetKeyInterrupt(nullptr);
}

TEST(HostMachine, FillsTheSystemBufferWithoutAHandlerAndKeepsFifteenEntries) {
  ASSERT_EQ(StartMachine({}), "");
  // Twenty presses overfill the buffer. Like a PC's, it holds fifteen keys, so five are dropped
  // rather than overwriting the count or blocking the press.
  for (int i = 0; i < 20; ++i) {
    host::testing::PressKey(30);
    host::testing::ReleaseKey(30);
  }
  host::BufferedKey key;
  int count = 0;
  while (host::KeyBufferPop(key)) {
    EXPECT_EQ(key.character, 'a');
    EXPECT_EQ(key.scanCode, 30);
    ++count;
  }
  EXPECT_EQ(count, 15);
}

TEST(HostMachine, BuffersKeysThatTypeNothingAsAPcBiosDoes) {
  struct Case {
    const char* what;
    uint16_t code;
    bool buffered;
    uint8_t character;
  };
  // The cursor keys and the keypad share scan codes once the prefix is gone: 0xE048 and 0x48 both
  // give 0x48. The character tells them apart, 0xE0 for the cursor key and 0 for the keypad.
  const Case cases[] = {
      {"cursor Up", 0xE048, true, 0xE0},
      {"cursor Delete", 0xE053, true, 0xE0},
      {"F1", 0x3B, true, 0},
      {"keypad 8, Num Lock off", 0x48, true, 0},
      {"Tab", 0x0F, true, 9},
      {"left Shift", 0x2A, false, 0},
      {"right Ctrl", 0xE01D, false, 0},
      {"Caps Lock", 0x3A, false, 0},
      {"Windows key", 0xE05B, false, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartMachine({}), "");
    host::testing::PressKey(c.code);
    host::testing::ReleaseKey(c.code);
    host::BufferedKey key{};
    ASSERT_EQ(host::KeyBufferPop(key), c.buffered) << c.what;
    // For a key that is not buffered the pop has already been checked to fail, and there is no
    // entry to compare.
    if (!c.buffered) continue;
    EXPECT_EQ(key.character, c.character) << c.what;
    EXPECT_EQ(key.scanCode, c.code & 0x7F) << c.what;
  }
}

TEST(HostMachine, RepeatsAHeldKeyAfterTheTypematicDelay) {
  ASSERT_EQ(StartMachine({}), "");
  received.clear();
  host::SetKeyInterrupt(RecordScanByte);
  host::testing::PressKey(77);
  host::testing::AdvanceMs(499);
  EXPECT_EQ(received.size(), 1u);
  // The clock now stands at 499 + 94 = 593 ms, just past the repeats at 500 and 592 ms, so the
  // press and two repeats make three bytes.
  host::testing::AdvanceMs(2 + 92);  // the first repeat at 500 ms, the next 92 ms later
  EXPECT_EQ(received, (std::vector<uint8_t>{77, 77, 77}));
  host::testing::ReleaseKey(77);
  host::testing::AdvanceMs(500);
  // Half a second after the release its byte is still the last one, so the repeat has stopped.
  EXPECT_EQ(received.back(), 77 | 0x80);
  host::SetKeyInterrupt(nullptr);
}

TEST(HostMachine, ModeSetClearsTheScreenAndLoadsTheDefaultPalette) {
  ASSERT_EQ(StartMachine({}), "");
  host::ScreenPage()[123] = 7;
  host::DacWriteIndex(87);
  // Writes only the red part of colour 87, leaving the write in the middle of a colour. The mode
  // set must still load the whole palette correctly, so red reads back as 63 and not 1.
  host::DacWriteData(1);
  host::SetMode13h();
  EXPECT_EQ(host::ScreenPage()[123], 0);
  host::DacReadIndex(87);
  EXPECT_EQ(host::DacReadData(), 63);
  EXPECT_EQ(host::DacReadData(), 45);
  EXPECT_EQ(host::DacReadData(), 49);
  EXPECT_EQ(host::DacReadData(), 63) << "the read index moves on to colour 88 after blue";
  const uint8_t* table = host::DefaultPalette();
  // The table holds red, green and blue for each colour in turn: 9 * 3 + 2 is the blue of colour
  // 9, and 31 * 3 the red of colour 31.
  EXPECT_EQ(table[9 * 3 + 2], 63);
  EXPECT_EQ(table[31 * 3], 63);
  EXPECT_EQ(table[248 * 3], 0);
}

TEST(HostMachine, YieldMovesTimeToTheNextEdgeAndNoMoreThanOneMillisecond) {
  ASSERT_EQ(StartMachine({}), "");
  double last = host::testing::NowMs();
  for (int i = 0; i < 2000; ++i) {
    host::Yield();
    const double now = host::testing::NowMs();
    EXPECT_GT(now, last);
    // The small allowance covers the rounding of times held as doubles.
    EXPECT_LE(now - last, 1.0 + 1e-9);
    last = now;
  }
  // The retrace goes off exactly 1.4 ms into the period.
  ASSERT_EQ(StartMachine({}), "");
  host::Yield();
  EXPECT_DOUBLE_EQ(host::testing::NowMs(), 1.0);
  // A full millisecond would lead to 2.0, past the retrace edge, so this step is cut to 0.4 ms.
  host::Yield();
  EXPECT_DOUBLE_EQ(host::testing::NowMs(), 1.4);
}

TEST(HostMachine, EndsTheRunWhenTheScriptSaysSo) {
  ASSERT_EQ(StartMachine({.script = "5 end\n"}), "");
  // The loop has no exit of its own, so RunGame can return only because the script's end breaks
  // out of a Yield.
  const int status = host::testing::RunGame([] {
    for (;;) host::Yield();
  });
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(host::testing::NowMs(), 5.0);
}

// Gives each test an empty directory named after it, so that different tests do not see each
// other's files.
class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("grimble-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, since a stray file would change what the
    // lookups and file counts find.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Done here and not only in the test, because TearDown also runs after a failed assertion has
    // cut the test short.
    host::machine::KeepDataFiles(false);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void Write(const fs::path& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the next step reads it. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(HostFiles, FindsDataFilesWhateverTheCaseOfTheirNames) {
  Write(dir_ / "HIGHSCOR.PUT", "abc");
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  const auto bytes = host::ReadDataFile("highscor.Put");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abc");
  EXPECT_FALSE(host::ReadDataFile("missing.put"));
}

// The page's data folder is filled once and locked: there each file is read
// from it once, and a new data folder is read afresh.
TEST_F(HostFiles, ReadsEachDataFileOnceWhereTheDataFolderIsKept) {
  Write(dir_ / "city.map", "first");
  // Set before the machine starts, and still in force after it: starting drops the files kept so
  // far, not the setting.
  host::machine::KeepDataFiles(true);
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  const auto text = [](const std::optional<std::vector<uint8_t>>& bytes) {
    // A missing file gets a text of its own, so that it cannot be mistaken for an empty one.
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
  };
  EXPECT_EQ(text(host::ReadDataFile("city.map")), "first");
  Write(dir_ / "city.map", "second");
  EXPECT_EQ(text(host::ReadDataFile("city.map")), "first");
  EXPECT_EQ(text(host::ReadDataFile("remulac.map")), "(none)");
  Write(dir_ / "remulac.map", "late");
  EXPECT_EQ(text(host::ReadDataFile("remulac.map")), "late") << "only files found are kept";
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  EXPECT_EQ(text(host::ReadDataFile("city.map")), "second");
  // With keeping turned off the next read goes to the disk again, although "second" was kept a
  // moment ago.
  host::machine::KeepDataFiles(false);
  Write(dir_ / "city.map", "third");
  EXPECT_EQ(text(host::ReadDataFile("city.map")), "third");
}

TEST_F(HostFiles, ReplacesASavedFileInOneStepKeepingItsName) {
  Write(dir_ / "highscor.dat", "old");
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  // The name asked for differs in case from the one on the disk. The save has to replace the file
  // it finds, or a case-sensitive file system would end up with two.
  EXPECT_EQ(host::WriteSavedFile("HIGHSCOR.dat", {'n', 'e', 'w'}), "");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"highscor.dat"}) << "no temporary file is left";
  const auto bytes = host::ReadSavedFile("HIGHSCOR.dat");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "new");
}

// A save clears away what killed saves left behind: only the game's own
// temporary files, and only those too old to be a save in progress.
TEST_F(HostFiles, RemovesOnlyItsOwnOldTemporaryFilesWhenSaving) {
  struct Case {
    const char* name;
    int ageMinutes;
    bool kept;
  };
  // A file goes only if both its whole name and its age fit: the marker followed by six characters
  // and nothing more, and old enough. The ".mine" row fails on the name, the row of age 0 on the
  // age.
  const Case cases[] = {
      {"HIGHSCOR.dat.backup", 600, true},
      {"HIGHSCOR.dat.before", 600, true},
      {"HIGHSCOR.dat.Xy12Ab", 600, true},  // the very pattern of mkstemp, but not ours
      {"HIGHSCOR.dat.grimblewheel-new-Ab12Cd", 0, true},  // another game saving now
      {"HIGHSCOR.dat.grimblewheel-new-Ab12Cd.mine", 600, true},
      {"HIGHSCOR.dat.grimblewheel-new-Q9w8E7", 60, false},
  };
  for (const Case& c : cases) {
    Write(dir_ / c.name, "the player's");
    fs::last_write_time(dir_ / c.name,
                        fs::file_time_type::clock::now() - std::chrono::minutes(c.ageMinutes));
  }
  Write(dir_ / "HIGHSCOR.dat", "old");
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  EXPECT_EQ(host::WriteSavedFile("HIGHSCOR.dat", {'n', 'e', 'w'}), "");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), c.kept) << c.name;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  // The saved table and the six files above, less the one removed, make six.
  EXPECT_EQ(files, 1 + std::size(cases) - 1) << "the save leaves no file of its own";
}

// Each kind of file is read up to a size far above any real one and handed
// to the game cut there, after its last line end: the game's readers take
// what they use from the start. When the game then cannot read the file so
// cut, it stops with one line saying the file is too large, not with its
// own reason.
size_t bytesGiven = 0;

TEST_F(HostFiles, HandsOverAFileFarLargerThanItsKindCutAtItsLimit) {
  struct Case {
    const char* file;   // on the disk
    const char* asked;  // by the game
    // A plain function pointer, so the lambdas below can capture nothing and hand their result
    // back through bytesGiven.
    void (*read)();
  };
  const Case cases[] = {
      {"font.fnt", "font.fnt", [] { bytesGiven = host::ReadDataFile("font.fnt")->size(); }},
      {"map.pal", "map.pal", [] { bytesGiven = host::ReadDataFile("map.pal")->size(); }},
      {"city.map", "CITY.MAP", [] { bytesGiven = host::ReadDataFile("CITY.MAP")->size(); }},
      {"HIGHSCOR.dat", "HIGHSCOR.dat",
       [] { bytesGiven = host::ReadSavedFile("HIGHSCOR.dat")->size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A gigabyte that takes no room on the disk, its last line end just
    // before the limit and an item running across it.
    {
      std::ofstream out(dir_ / c.file, std::ios::binary);
      out << "12 34\r\n";
      // The limit is 1048576 bytes. The line end lands at offset 1048574 and the 7 at 1048575, the
      // last byte within the limit, with zeros after it. Cutting after the last line end leaves
      // 1048575 bytes.
      out.seekp((1 << 20) - 2);
      out << "\n7";
    }
    fs::resize_file(dir_ / c.file, uintmax_t(1) << 30);
    ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
    bytesGiven = 0;
    EXPECT_NO_THROW(c.read());
    EXPECT_EQ(bytesGiven, (size_t(1) << 20) - 1) << "the item across the limit is not given";
    // The game's reader runs out of what it was given.
    static const Case* now;
    // A static can be used in the lambda below without a capture. It is assigned on each pass
    // because a static's initialiser would run only for the first case.
    now = &c;
    ::testing::internal::CaptureStderr();
    const int status = host::testing::RunGame([] {
      now->read();
      host::Fatal(now->asked, "Input past end of file");
    });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    host::testing::StopMachine();
    EXPECT_EQ(status, 1);
    // The reason given to Fatal does not appear: the message about the size takes its place, under
    // the name the game asked for, CITY.MAP, and not the one on the disk.
    EXPECT_EQ(printed, "grimblewheel: " + std::string(c.asked) +
                           ": too large to be the game's file (more than 1048576 bytes)\n");
    fs::remove(dir_ / c.file);
  }
}

// Away from the data, a run that only reads the table writes nothing; the
// first update starts from the shipped table.
TEST_F(HostFiles, LeavesNoSavedFileBehindARunThatOnlyReadsIt) {
  const fs::path data = dir_ / "data", user = dir_ / "user";
  fs::create_directories(data);
  Write(data / "HIGHSCOR.dat", "shipped");
  ASSERT_EQ(StartMachine({.dataDir = data.string()}), "");
  // The test does not create this directory, so the update below has to make it before it can
  // save.
  host::machine::SetSaveDirectory(user.string());
  const auto read = host::ReadSavedFile("HIGHSCOR.dat");
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->begin(), read->end()), "shipped");
  EXPECT_FALSE(fs::exists(user / "HIGHSCOR.dat")) << "a look writes no file";
  EXPECT_EQ(
      host::UpdateSavedFile(
          "HIGHSCOR.dat",
          [](std::optional<std::vector<uint8_t>> current) {
            // With nothing saved yet, the callback is given the shipped table. Had it been given
            // no table, the file would read "none+".
            std::vector<uint8_t> out = current.value_or(std::vector<uint8_t>{'n', 'o', 'n', 'e'});
            out.push_back('+');
            return out;
          }),
      "");
  std::ifstream in(user / "HIGHSCOR.dat", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "shipped+");
  host::machine::SetSaveDirectory("");
}

TEST_F(HostFiles, KeepsSavedFilesInTheUserDirectoryWhenTheDataIsReadOnly) {
  // Root is not held back by the permissions set below, so the save would never have to turn to
  // the user directory.
  if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
  const fs::path data = dir_ / "data";
  const fs::path user = dir_ / "user";
  fs::create_directories(data);
  Write(data / "HIGHSCOR.dat", "shipped");
  // The shipped table can still be found and read, but no file can be created beside it, which a
  // save needs.
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
  // Set before the machine starts. The host adds its own folder below this directory, as the check
  // for the file shows.
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  ASSERT_EQ(StartMachine({.dataDir = data.string()}), "");
  auto first = host::ReadSavedFile("HIGHSCOR.dat");
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(first->begin(), first->end()), "shipped");
  EXPECT_EQ(host::WriteSavedFile("HIGHSCOR.dat", {'m', 'i', 'n', 'e'}), "");
  auto again = host::ReadSavedFile("HIGHSCOR.dat");
  EXPECT_EQ(std::string(again->begin(), again->end()), "mine");
  EXPECT_TRUE(fs::exists(user / "grimblewheel" / "HIGHSCOR.dat"));
  // Write permission has to come back before TearDown, which cannot otherwise delete the file
  // inside.
  fs::permissions(data, fs::perms::owner_all);
  unsetenv("XDG_DATA_HOME");
}

// A table the player keeps elsewhere through a link is replaced where it
// lives, and the link stays a link.
TEST_F(HostFiles, ReplacesALinkedTableWhereItLives) {
  fs::create_directories(dir_ / "elsewhere");
  Write(dir_ / "elsewhere" / "table.dat", "old");
  fs::create_symlink(dir_ / "elsewhere" / "table.dat", dir_ / "HIGHSCOR.dat");
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  EXPECT_EQ(host::machine::CheckSavedFiles(), "");
  EXPECT_EQ(host::WriteSavedFile("HIGHSCOR.dat", {'n', 'e', 'w'}), "");
  // Updating after a plain write shows that both ways of saving follow the link: the update starts
  // from "new" and leaves "new+".
  EXPECT_EQ(host::UpdateSavedFile("HIGHSCOR.dat",
                                  [](std::optional<std::vector<uint8_t>> current) {
                                    std::vector<uint8_t> bytes =
                                        current.value_or(std::vector<uint8_t>{});
                                    bytes.push_back('+');
                                    return bytes;
                                  }),
            "");
  // Renaming a new file onto the link's own path would have put a plain file in its place and left
  // the old table untouched elsewhere.
  EXPECT_TRUE(fs::is_symlink(dir_ / "HIGHSCOR.dat"));
  std::ifstream in(dir_ / "elsewhere" / "table.dat", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new+");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "elsewhere")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left beside the table";
}

// The save folder comes from the environment: its name is said without the
// control bytes a terminal would act on.
TEST_F(HostFiles, SaysASaveFolderWithoutItsControlBytes) {
  Write(dir_ / "a-file", "");
  ASSERT_EQ(StartMachine({.dataDir = dir_.string()}), "");
  // A folder cannot be made beneath a regular file, so the save is bound to fail and its error has
  // to name the path.
  host::machine::SetSaveDirectory((dir_ / "a-file" / "\x1b]0;x\x07").string());
  const std::string error = host::WriteSavedFile("HIGHSCOR.dat", {'n', 'e', 'w'});
  // Each control byte is written out as four visible characters, a backslash, an x and two
  // upper-case hex digits.
  EXPECT_NE(error.find("a-file/\\x1B]0;x\\x07"), std::string::npos) << error;
  EXPECT_EQ(error.find_first_of("\x1b\x07"), std::string::npos) << error;
  host::machine::SetSaveDirectory("");
}

TEST(HostTrace, WritesTimesAndClockReadingsThatReadBackExactly) {
  EXPECT_EQ(host::FormatMs(0), "0");
  // Times are given in nanoseconds and written in milliseconds without trailing zeros: 1400000
  // becomes 1.4.
  EXPECT_EQ(host::FormatMs(50'000'000), "50");
  EXPECT_EQ(host::FormatMs(14'268'185), "14.268185");
  EXPECT_EQ(host::FormatMs(1'400'000), "1.4");
  for (float clock : {43200.05f, 0.0f, 86399.99f, 12345.6f}) {
    // Compared for exact equality on purpose: the text must carry enough digits to give back the
    // very same float.
    EXPECT_EQ(std::stof(host::FormatFloat(clock)), clock) << host::FormatFloat(clock);
  }
}

}  // namespace
