// Files the command line names, each bad in a way a hostile or unlucky user
// can make it: the program stops with one line and the status of its kind
// (2 for a bad argument, before it plays; 1 for an output that fails while
// it runs), within little memory, and never hangs on a device or a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "host/tape/format.h"
#include "robust/run.h"

namespace {

namespace fs = std::filesystem;

// The program's own memory before it reads anything is some 30 MB with the
// sanitizers; a bad file adds nothing to it.
constexpr long kMemoryLimitKb = 64 * 1024;

struct Case {
  const char* name;
  std::function<void(const fs::path& dir)> make;  // the fixture, in the run's folder
  std::vector<std::string> args;
  int status;
  const char* line;          // a regular expression for the one line said
  rlim_t fileSizeLimit = 0;  // the largest file the program may write, if any
};

void Sparse(const fs::path& path, uintmax_t size) {
  game_test::WriteText(path, "");
  fs::resize_file(path, size);
}

void CopyScript(const fs::path& dir, const char* name) {
  game_test::WriteText(dir / "script.txt", game_test::ScriptFile(name));
}

// A recording of a short run at the menu with one yield `longNs` long in
// its middle: every yield after it comes that much later.
void RecordingWithLongYield(const fs::path& dir, int64_t longNs) {
  game_test::WriteText(dir / "menu.txt", "500 tap DOWN\n2000 end\n");
  const robust_test::ChildRun run = robust_test::RunChild(
      dir,
      {"--headless", "--data", GRIMBLE_DATA_DIR, "--script", "menu.txt", "--record", "menu.gwrec"},
      60);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string text = game_test::ReadText(dir / "menu.gwrec");
  host::tape::Tape tape;
  ASSERT_EQ(host::tape::ReadTape(std::vector<uint8_t>(text.begin(), text.end()), tape), "");
  ASSERT_FALSE(tape.blocks.empty());
  std::vector<int64_t>& first = tape.blocks[0].yieldNs;
  for (size_t i = first.size() / 2; i < first.size(); ++i) first[i] += longNs;
  for (size_t b = 1; b < tape.blocks.size(); ++b)
    for (int64_t& t : tape.blocks[b].yieldNs) t += longNs;
  std::vector<uint8_t> out = host::tape::EncodeHeader(tape.gameVersion);
  int64_t last = 0;
  for (const host::tape::Block& block : tape.blocks) {
    const std::vector<uint8_t> framed = host::tape::EncodeBlock(block, last);
    out.insert(out.end(), framed.begin(), framed.end());
    if (!block.yieldNs.empty()) last = block.yieldNs.back();
  }
  game_test::WriteText(dir / "long.gwrec", std::string(out.begin(), out.end()));
}

constexpr int64_t kMinuteNs = 60'000'000'000;

// A copy of the data whose table is replaced by `make`.
template <void (*make)(const fs::path& table)>
void TableIs(const fs::path& dir) {
  const fs::path table = game_test::CopyOfData(dir) / "HIGHSCOR.dat";
  fs::remove(table);
  make(table);
}
void Folder(const fs::path& table) { fs::create_directory(table); }
void Pipe(const fs::path& table) { ASSERT_EQ(mkfifo(table.c_str(), 0600), 0); }
void LinkToZeros(const fs::path& table) { fs::create_symlink("/dev/zero", table); }
void LinkToNothing(const fs::path& table) { fs::create_symlink("nowhere.dat", table); }

const Case kCases[] = {
    {"a script of endless zeros",
     nullptr,
     {"--script", "/dev/zero"},
     2,
     "grimblewheel: /dev/zero: cannot read the script \\(not a regular file\\)"},
    {"a script of 2 GiB",
     [](const fs::path& dir) { Sparse(dir / "big.txt", uintmax_t(2) << 30); },
     {"--script", "big.txt"},
     2,
     "grimblewheel: big.txt: cannot read the script \\(larger than a script can be, 1048576 "
     "bytes\\)"},
    {"a script one byte too large",
     [](const fs::path& dir) {
       game_test::WriteText(dir / "big.txt", std::string((1 << 20) + 1, '\n'));
     },
     {"--script", "big.txt"},
     2,
     "grimblewheel: big.txt: cannot read the script \\(larger than a script can be, 1048576 "
     "bytes\\)"},
    {"a script that is a pipe",
     [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0); },
     {"--script", "pipe"},
     2,
     "grimblewheel: pipe: cannot read the script \\(not a regular file\\)"},
    {"a script that is a folder",
     [](const fs::path& dir) { fs::create_directory(dir / "folder"); },
     {"--script", "folder"},
     2,
     "grimblewheel: folder: cannot read the script \\(a folder\\)"},
    {"a script that is not there",
     nullptr,
     {"--script", "missing.txt"},
     2,
     "grimblewheel: missing.txt: cannot read the script \\(No such file or directory\\)"},
    {"a script named with control bytes",
     nullptr,
     {"--script", "a\x1b[2Jb"},
     2,
     "grimblewheel: a\\\\x1B\\[2Jb: cannot read the script \\(No such file or directory\\)"},
    {"a script with a control byte in a bad line",
     [](const fs::path& dir) { game_test::WriteText(dir / "bad.txt", "10 tap \x1b[31m\n"); },
     {"--script", "bad.txt"},
     2,
     "grimblewheel: bad.txt:1: unknown key '\\\\x1B\\[31m'"},
    {"a recording named with control bytes",
     nullptr,
     {"--replay",
      "a\x1b]0;x\x07"
      "b"},
     1,
     "grimblewheel: a\\\\x1B\\]0;x\\\\x07b: [^\x1b\x07]*"},
    {"an option with control bytes",
     nullptr,
     {"--\x1b[2J"},
     2,
     "grimblewheel: unknown option --\\\\x1B\\[2J\nusage:[^\x1b]*"},
    // The table is looked at before anything is played.
    {"a table that is a folder",
     TableIs<Folder>,
     {"--data", "data"},
     1,
     "grimblewheel: data/HIGHSCOR.dat: a folder, not a file"},
    {"a table that is a pipe",
     TableIs<Pipe>,
     {"--data", "data"},
     1,
     "grimblewheel: data/HIGHSCOR.dat: not a regular file"},
    {"a table linked to endless zeros",
     TableIs<LinkToZeros>,
     {"--data", "data"},
     1,
     "grimblewheel: data/HIGHSCOR.dat: not a regular file"},
    {"a table linked to nothing",
     TableIs<LinkToNothing>,
     {"--data", "data"},
     1,
     "grimblewheel: data/HIGHSCOR.dat: a link to nothing"},
    // Outputs that cannot be started, then outputs that fail as they are written.
    {"a trace in a missing folder",
     nullptr,
     {"--trace", "no/trace.jsonl"},
     2,
     "grimblewheel: no/trace.jsonl: cannot write the trace \\(No such file or directory\\)"},
    {"a sound in a missing folder",
     nullptr,
     {"--wav", "no/sound.wav"},
     2,
     "grimblewheel: no/sound.wav: cannot write the sound \\(No such file or directory\\)"},
    {"a trace on a full disk",
     nullptr,
     {"--trace", "/dev/full"},
     1,
     "grimblewheel: /dev/full: cannot write the trace \\(No space left on device\\)"},
    {"a sound on a full disk",
     nullptr,
     {"--wav", "/dev/full"},
     1,
     "grimblewheel: /dev/full: cannot write the sound \\(No space left on device\\)"},
    {"the games on a full disk",
     [](const fs::path& dir) { CopyScript(dir, "robust_city.txt"); },
     {"--script", "script.txt", "--games", "/dev/full"},
     1,
     "grimblewheel: /dev/full: cannot write the games \\(No space left on device\\)"},
    {"a trace past the file size limit",
     [](const fs::path& dir) { CopyScript(dir, "robust_city.txt"); },
     {"--script", "script.txt", "--trace", "trace.jsonl"},
     1,
     "grimblewheel: trace.jsonl: cannot write the trace \\(File too large\\)",
     16 << 10},
    {"a sound past the file size limit",
     nullptr,
     {"--wav", "sound.wav"},
     1,
     "grimblewheel: sound.wav: cannot write the sound \\(File too large\\)",
     64 << 10},
    {"a shot in a missing folder",
     [](const fs::path& dir) { game_test::WriteText(dir / "shot.txt", "100 shot no/a.png\n"); },
     {"--script", "shot.txt"},
     1,
     "grimblewheel: no/a.png: cannot write the shot \\(No such file or directory\\)"},
    {"a sound longer than a WAV file holds",
     [](const fs::path& dir) { RecordingWithLongYield(dir, 24 * 60 * kMinuteNs); },
     {"--replay", "long.gwrec", "--wav", "sound.wav"},
     1,
     "grimblewheel: sound.wav: cannot write the sound \\(the sound is longer than a WAV file "
     "can hold, 4 GiB\\)"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BadInputs : public ::testing::TestWithParam<Case> {};

TEST_P(BadInputs, StopWithOneLineAndTheirStatusInLittleMemory) {
  const Case& c = GetParam();
  const fs::path dir = game_test::TempFolder("bad_inputs");
  if (c.make) c.make(dir);
  std::vector<std::string> args{"--headless", "--data", GRIMBLE_DATA_DIR};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const robust_test::ChildRun run = robust_test::RunChild(
      dir, args, /*limitSeconds=*/60, robust_test::kChildAsanOptions, c.fileSizeLimit);
  ASSERT_FALSE(run.timedOut) << "the program hung";
  EXPECT_EQ(run.signal, 0) << run.errors;
  EXPECT_EQ(run.status, c.status) << run.errors;
  EXPECT_TRUE(std::regex_match(run.errors, std::regex(std::string(c.line) + "\n"))) << run.errors;
  EXPECT_LT(run.peakRssKb, kMemoryLimitKb);
  if (!HasFailure()) fs::remove_all(dir);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, BadInputs, ::testing::ValuesIn(kCases), CaseName);

// The sound of a replayed yield of twenty minutes goes to the file as it is
// made: far more sound than the memory the program keeps.
TEST(BadInputs, ALongYieldIsWrittenWithoutKeepingItsSound) {
  const fs::path dir = game_test::TempFolder("bad_inputs_long_yield");
  RecordingWithLongYield(dir, 20 * kMinuteNs);
  const robust_test::ChildRun run = robust_test::RunChild(
      dir,
      {"--headless", "--data", GRIMBLE_DATA_DIR, "--replay", "long.gwrec", "--wav", "sound.wav"},
      120);
  ASSERT_FALSE(run.timedOut) << "the program hung";
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const uintmax_t bytes = fs::file_size(dir / "sound.wav");
  EXPECT_GT(bytes, uintmax_t(20 * 60 * 44100 * 2));
  EXPECT_LT(run.peakRssKb, kMemoryLimitKb);
  // The header gives the sizes of what was written.
  const std::string head = game_test::ReadText(dir / "sound.wav").substr(0, 44);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(head[at])) | uint32_t(uint8_t(head[at + 1])) << 8 |
           uint32_t(uint8_t(head[at + 2])) << 16 | uint32_t(uint8_t(head[at + 3])) << 24;
  };
  EXPECT_EQ(u32(4), bytes - 8);
  EXPECT_EQ(u32(40), bytes - 44);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
