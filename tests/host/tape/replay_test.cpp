// Recorded sessions replayed: the same trace, shots, sound and highscore
// table, byte for byte; files that cannot be replayed are refused with one
// line, and a recording cut off by a crash replays up to where it stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "game/run.h"
#include "host/host.h"
#include "host/tape/format.h"
#include "host/tape/recorder.h"
#include "host/tape/replayer.h"
#include "host/testing/testing.h"
#include "screens/highscore_file.h"
#include "screens/test_support.h"

namespace {

namespace fs = std::filesystem;
using screens_test::ReadFileBytes;
using screens_test::WriteFileBytes;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A table the session's one kill gets into.
std::vector<uint8_t> LowTable() {
  return screens::EncodeHighscoreFile({{{"Anna", 50}, {"Bob", 40}, {"Cat", 30}, {"Dan", 0}}});
}

TEST(Replay, GivesTheRecordedSessionsTraceShotsSoundAndTableByteForByte) {
  const fs::path dir = game_test::TempFolder("replay_session");
  const fs::path rec = dir / "record", play = dir / "replay", tape = dir / "session.gwrec";
  fs::create_directories(rec);
  fs::create_directories(play);
  const fs::path recData = game_test::CopyOfData(rec), playData = game_test::CopyOfData(play);
  WriteFileBytes(recData / "HIGHSCOR.dat", LowTable());
  // The replay's own table would keep the score out: it must use the
  // recorded one, and leave this one as it is.
  const std::vector<uint8_t> playersTable = ReadFileBytes(playData / "HIGHSCOR.dat");
  const std::string script = game_test::ScriptFile("replay_session.txt");

  const game_test::GameRun recorded = game_test::RunScript(
      rec, script, recData, "--record " + Quoted(tape) + " --wav " + Quoted(rec / "sound.wav"));
  ASSERT_EQ(recorded.status, 0) << recorded.errors;
  ASSERT_NE(game_test::FirstFrame(recorded, [](auto& f) { return f.Int("mineLocked") == -1; }),
            nullptr);
  ASSERT_NE(ReadFileBytes(recData / "HIGHSCOR.dat"), LowTable()) << "no name was entered";

  const game_test::GameRun replayed =
      game_test::RunScript(play, script, playData,
                           "--replay " + Quoted(tape) + " --wav " + Quoted(play / "sound.wav") +
                               " --saves " + Quoted(play / "saves"));
  ASSERT_EQ(replayed.status, 0) << replayed.errors;
  EXPECT_EQ(replayed.errors, "");
  EXPECT_TRUE(replayed.trace == recorded.trace) << "the traces differ";
  EXPECT_TRUE(ReadFileBytes(play / "sound.wav") == ReadFileBytes(rec / "sound.wav"));
  for (const char* shot : {"question.png", "name_entry.png", "table.png"}) {
    const std::vector<uint8_t> original = ReadFileBytes(rec / shot);
    EXPECT_FALSE(original.empty()) << shot;
    EXPECT_TRUE(ReadFileBytes(play / shot) == original) << shot;
  }
  EXPECT_EQ(ReadFileBytes(play / "saves" / "HIGHSCOR.dat"),
            ReadFileBytes(recData / "HIGHSCOR.dat"));
  EXPECT_EQ(ReadFileBytes(playData / "HIGHSCOR.dat"), playersTable);
}

// ---- Files that cannot be replayed ---------------------------------------

// A short recording of the menus, made once.
class ReplayRefusal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = game_test::TempFolder("replay_refusal");
    const game_test::GameRun run =
        game_test::RunScript(dir_, "100 tap DOWN\n+1500 tap DOWN\n+1500 tap DOWN\n+1500 end\n",
                             GRIMBLE_DATA_DIR, "--record " + Quoted(dir_ / "menu.gwrec"));
    ASSERT_EQ(run.status, 0) << run.errors;
    tape_ = ReadFileBytes(dir_ / "menu.gwrec");
  }
  static fs::path dir_;
  static std::vector<uint8_t> tape_;
};
fs::path ReplayRefusal::dir_;
std::vector<uint8_t> ReplayRefusal::tape_;

// The header: magic, format version (2 bytes), the game's version with its
// length, a check of 4 bytes.
size_t HeaderSize(const std::vector<uint8_t>& tape) { return 11 + tape[10] + 4; }
std::string GameVersion(const std::vector<uint8_t>& tape) {
  return std::string(tape.begin() + 11, tape.begin() + 11 + tape[10]);
}

using Bytes = std::vector<uint8_t>;

// A tape written again, its checks made afresh.
Bytes Encoded(const host::tape::Tape& tape,
              uint16_t format = host::tape::kPlainFormatVersion) {
  Bytes out = host::tape::EncodeHeader(tape.gameVersion, format);
  int64_t last = 0;
  for (const host::tape::Block& block : tape.blocks) {
    const Bytes framed = host::tape::EncodeBlock(block, last);
    out.insert(out.end(), framed.begin(), framed.end());
    if (!block.yieldNs.empty()) last = block.yieldNs.back();
  }
  return out;
}

// The recording with the name of its first read of a data file (or of the
// saved file) replaced, and so its checks made again.
Bytes Renamed(const Bytes& t, host::tape::FileAnswer::Kind kind, const std::string& name,
              bool lastBlock = false) {
  host::tape::Tape tape;
  EXPECT_EQ(host::tape::ReadTape(t, tape), "");
  bool done = false;
  for (size_t b = 0; b < tape.blocks.size() && !done; ++b) {
    host::tape::Block& block = tape.blocks[lastBlock ? tape.blocks.size() - 1 - b : b];
    for (host::tape::FileAnswer& f : block.files) {
      if (f.kind == kind) {
        f.name = name;
        done = true;
        break;
      }
    }
    if (!done && lastBlock) {
      block.files.push_back({.kind = kind, .name = name});
      done = true;
    }
  }
  EXPECT_TRUE(done);
  return Encoded(tape);
}

// The recording with a note in its first block, placed after the block's
// last yield, in format 2 as a recording with notes is written.
Bytes NotedPastItsYields(const Bytes& t) {
  host::tape::Tape tape;
  EXPECT_EQ(host::tape::ReadTape(t, tape), "");
  host::tape::Block& first = tape.blocks.front();
  first.notes.push_back({static_cast<uint32_t>(first.yieldNs.size()), "0123abcd"});
  return Encoded(tape, host::tape::kFormatVersion);
}

// A header and 8,000 blocks of a few bytes, each claiming the most yields
// a block may hold.
Bytes ManyYieldsClaimed(const Bytes& t) {
  Bytes out(t.begin(), t.begin() + HeaderSize(t));
  host::tape::Block block;
  for (size_t i = 1; i <= host::tape::kMaxYieldsPerBlock; ++i)
    block.yieldNs.push_back(int64_t(i) * 1'000'000);
  const Bytes framed = host::tape::EncodeBlock(block, 0);
  EXPECT_LT(framed.size(), 20u);
  for (int i = 0; i < 8000; ++i) out.insert(out.end(), framed.begin(), framed.end());
  return out;
}

TEST_F(ReplayRefusal, NamesTheCauseInOneLineAndReplaysNothing) {
  using Kind = host::tape::FileAnswer::Kind;
  struct Case {
    const char* name;
    std::function<Bytes(Bytes)> file;
    std::function<void(const fs::path& data)> data;  // or none
    std::string message;                             // a regular expression
    // Replays this path instead of the file, or nothing.
    std::function<fs::path(const fs::path& dir)> path = nullptr;
    // Set: the most the refusal may take beyond the refusal of an empty file.
    long beyondEmptyKb = -1;
  };
  // The file's first bytes, then zeros up to `size` (without their room on
  // the disk).
  const auto sparse = [](const fs::path& file, const Bytes& start, uintmax_t size) {
    WriteFileBytes(file, start);
    fs::resize_file(file, size);
    return file;
  };
  const Bytes magic(std::begin(host::tape::kMagic), std::end(host::tape::kMagic));
  const Bytes header(tape_.begin(), tape_.begin() + HeaderSize(tape_));
  const std::string version = GameVersion(tape_);
  const std::string hostname = fs::exists("/etc/hostname") ? "/etc/hostname" : "/etc/passwd";
  const Case cases[] = {
      {"not_a_recording", [](Bytes) { return screens_test::Bytes("100 tap UP\n"); }, nullptr,
       "not a Grimblewheel recording"},
      {"empty", [](Bytes) { return Bytes{}; }, nullptr,
       "truncated: the file ends inside its header"},
      {"truncated_header", [](Bytes t) { return Bytes(t.begin(), t.begin() + 12); }, nullptr,
       "truncated: the file ends inside its header"},
      {"foreign_format",
       [](Bytes t) {
         t[8] = 3;
         return t;
       },
       nullptr, "recorded in format version 3; this program reads versions 1 to 2"},
      {"other_game_version",
       [](Bytes t) {
         Bytes out = host::tape::EncodeHeader("0.0-other");
         out.insert(out.end(), t.begin() + HeaderSize(t), t.end());
         return out;
       },
       nullptr,
       "recorded by Grimblewheel 0\\.0-other; this is " +
           std::regex_replace(version, std::regex("\\."), "\\.")},
      // The header's text reaches the terminal: its control bytes are shown, not sent.
      {"control_bytes_in_game_version",
       [](Bytes t) {
         Bytes out = host::tape::EncodeHeader("0.0\x1b[2J");
         out.insert(out.end(), t.begin() + HeaderSize(t), t.end());
         return out;
       },
       nullptr, "recorded by Grimblewheel 0\\.0\\\\x1B\\[2J; this is .*"},
      {"damaged_header",
       [](Bytes t) {
         t[11] ^= 0x20;
         return t;
       },
       nullptr, "damaged: its header fails its check"},
      {"damaged_block",
       [](Bytes t) {
         t[t.size() / 2] ^= 0x01;
         return t;
       },
       nullptr, "damaged: block [0-9]+ \\(at byte [0-9]+\\) fails its check"},
      {"data_after_the_end",
       [](Bytes t) {
         t.push_back(0);
         return t;
       },
       nullptr, "damaged: data follows the end of the recording, at byte [0-9]+"},
      {"other_data", [](Bytes t) { return t; },
       [](const fs::path& data) {
         Bytes font = ReadFileBytes(data / "font.fnt");
         font.back() ^= 0x55;
         WriteFileBytes(data / "font.fnt", font);
       },
       "recorded with other data files: font\\.fnt differs"},
      {"missing_data", [](Bytes t) { return t; },
       [](const fs::path& data) { fs::remove(data / "mainmenu.pal"); },
       "recorded with other data files: mainmenu\\.pal is missing here"},
      // Memory is bounded by the file: a block may claim no more than its
      // bytes and its second of play can hold.
      {"a_note_after_its_blocks_last_yield", NotedPastItsYields, nullptr,
       "damaged: block 1 \\(at byte [0-9]+\\) does not read \\(a note comes after the block's "
       "last yield\\)"},
      {"many_yields_claimed", ManyYieldsClaimed, nullptr,
       "damaged: block 1 \\(at byte [0-9]+\\) does not read \\(it holds more yields than a "
       "second of play makes\\)"},
      // Only the game's own file names, checked before any file is read.
      {"absolute_data_name", [&](Bytes t) { return Renamed(t, Kind::kDataRead, hostname); },
       nullptr, "names a file the game does not use: '" + hostname + "'"},
      {"climbing_data_name",
       [](Bytes t) { return Renamed(t, Kind::kDataRead, "../../../../etc/hostname"); }, nullptr,
       "names a file the game does not use: '\\.\\./\\.\\./\\.\\./\\.\\./etc/hostname'"},
      {"another_data_name", [](Bytes t) { return Renamed(t, Kind::kDataRead, "HIGHSCOR.dat"); },
       nullptr, "names a file the game does not use: 'HIGHSCOR\\.dat'"},
      {"climbing_saved_name",
       [](Bytes t) { return Renamed(t, Kind::kSavedRead, "../HIGHSCOR.dat", true); }, nullptr,
       "names a file the game does not use: '\\.\\./HIGHSCOR\\.dat'"},
      {"control_bytes_in_a_name",
       [](Bytes t) { return Renamed(t, Kind::kDataRead, "font\x1b[2J.fnt"); }, nullptr,
       "names a file the game does not use: 'font\\\\x1B\\[2J\\.fnt'"},
      {"strange_name_late_and_data_missing",
       [](Bytes t) { return Renamed(t, Kind::kSavedWrite, "/tmp/x", true); },
       [](const fs::path& data) { fs::remove(data / "font.fnt"); },
       "names a file the game does not use: '/tmp/x'"},
      // Only regular files, and their magic bytes first.
      {"a_folder", nullptr, nullptr, "a folder, not a recording",
       [](const fs::path& dir) { return dir; }},
      {"endless_zeros", nullptr, nullptr, "not a regular file, so not a recording",
       [](const fs::path&) { return fs::path("/dev/zero"); }},
      {"a_pipe", nullptr, nullptr, "not a regular file, so not a recording",
       [](const fs::path& dir) {
         const fs::path fifo = dir / "pipe.gwrec";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       }},
      {"not_there", nullptr, nullptr, "cannot read the recording \\(No such file or directory\\)",
       [](const fs::path& dir) { return dir / "none.gwrec"; }},
      // A size too long to be a number after good blocks is damage, not
      // the cut a crash leaves.
      {"overlong_size_after_the_blocks",
       [](Bytes t) {
         host::tape::Tape tape;
         EXPECT_EQ(host::tape::ReadTape(t, tape), "");
         Bytes out(t.begin(), t.begin() + HeaderSize(t));
         int64_t last = 0;
         for (size_t i = 0; i + 1 < tape.blocks.size(); ++i) {
           const Bytes framed = host::tape::EncodeBlock(tape.blocks[i], last);
           out.insert(out.end(), framed.begin(), framed.end());
           last = tape.blocks[i].yieldNs.back();
         }
         out.insert(out.end(), 11, 0xFF);
         return out;
       },
       nullptr, "damaged: block [0-9]+ \\(at byte [0-9]+\\) has an impossible size"},
      // Read as it is judged: neither the zeros nor a file being written are
      // read on to their end.
      {"magic_and_8_gib_of_zeros", nullptr, nullptr,
       "recorded in format version 0; this program reads versions 1 to 2",
       [&](const fs::path& dir) { return sparse(dir / "zeros.gwrec", magic, uintmax_t(8) << 30); },
       64 * 1024},
      {"a_header_and_4_gib_of_zeros", nullptr, nullptr,
       "larger than any recording \\(" + std::to_string(header.size() + (uintmax_t(4) << 30)) +
           " bytes; at most 256 MiB\\)",
       [&](const fs::path& dir) {
         return sparse(dir / "zeros.gwrec", header, header.size() + (uintmax_t(4) << 30));
       },
       64 * 1024},
      {"a_header_and_200_mib_of_zeros", nullptr, nullptr,
       "damaged: block 1 \\(at byte [0-9]+\\) has an impossible size",
       [&](const fs::path& dir) {
         return sparse(dir / "zeros.gwrec", header, header.size() + (uintmax_t(200) << 20));
       },
       64 * 1024},
      {"being_written", nullptr, nullptr,
       "(damaged: block 1 \\(at byte [0-9]+\\) has an impossible size|larger than any "
       "recording \\([0-9]+ bytes; at most 256 MiB\\))",
       [&](const fs::path& dir) {
         // Grows by 16 MiB at a time, 1.6 GiB in all, as the game reads it.
         const fs::path file = sparse(dir / "growing.gwrec", header, header.size() + 1);
         const std::string grow = "i=0; while [ $i -lt 100 ]; do truncate -s +16M '" +
                                  file.string() + "'; i=$((i+1)); done &";
         EXPECT_EQ(std::system(grow.c_str()), 0);
         return file;
       },
       64 * 1024},
  };
  const fs::path emptyDir = game_test::TempFolder("replay_refusal_reference");
  WriteFileBytes(emptyDir / "empty.gwrec", {});
  const long emptyKb = game_test::RunScript(emptyDir, "", GRIMBLE_DATA_DIR,
                                            "--replay " + Quoted(emptyDir / "empty.gwrec"))
                           .peakRssKb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = game_test::TempFolder(std::string("replay_refusal_") + c.name);
    fs::path data = GRIMBLE_DATA_DIR;
    if (c.data) {
      data = game_test::CopyOfData(dir);
      c.data(data);
    }
    fs::path file = dir / "bad.gwrec";
    if (c.path) {
      file = c.path(dir);
    } else {
      WriteFileBytes(file, c.file(tape_));
    }
    const game_test::GameRun run = game_test::RunScript(dir, "", data, "--replay " + Quoted(file));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(
        run.errors, std::regex("grimblewheel: " + file.string() + ": " + c.message + "\n")))
        << run.errors;
    EXPECT_TRUE(run.frames.empty()) << "the game never showed a frame";
    EXPECT_LT(run.peakRssKb, 256 * 1024) << "peak memory in KiB";
    if (c.beyondEmptyKb >= 0) {
      EXPECT_LT(run.peakRssKb, emptyKb + c.beyondEmptyKb) << "peak memory in KiB";
    }
  }
}

TEST_F(ReplayRefusal, ReplaysTheUntouchedRecordingWithoutAWord) {
  const game_test::GameRun run =
      game_test::RunScript(dir_, "", GRIMBLE_DATA_DIR, "--replay " + Quoted(dir_ / "menu.gwrec"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
}

// ---- Cut off by a crash ----------------------------------------------------

TEST(ReplayCutOff, ReplaysARecordingCutShortUpToItsLastWholeSecond) {
  const fs::path dir = game_test::TempFolder("replay_cut_off");
  const fs::path tape = dir / "game.gwrec", cut = dir / "cut.gwrec";
  const game_test::GameRun recorded = game_test::RunScript(
      dir,
      "100 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap ENTER\n+500 down UP\n"
      "+3000 up UP\n+3000 end\n",
      GRIMBLE_DATA_DIR, "--record " + Quoted(tape));
  ASSERT_EQ(recorded.status, 0) << recorded.errors;
  const std::vector<uint8_t> whole = ReadFileBytes(tape);
  // Cut inside a block, as a crash during a write would.
  WriteFileBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 3 / 5));

  const game_test::GameRun replayed =
      game_test::RunScript(dir, "", GRIMBLE_DATA_DIR, "--replay " + Quoted(cut));
  EXPECT_EQ(replayed.status, 0);
  EXPECT_TRUE(std::regex_match(
      replayed.errors, std::regex("grimblewheel: " + cut.string() +
                                  ": the recording was cut off [0-9]+\\.[0-9] s into the run; "
                                  "replayed up to there\n")))
      << replayed.errors;
  ASSERT_FALSE(replayed.frames.empty());
  ASSERT_LT(replayed.frames.size(), recorded.frames.size());
  // Every line but the exit is the recorded run's.
  const std::string shown = replayed.trace.substr(0, replayed.trace.rfind("{\"t\""));
  EXPECT_EQ(recorded.trace.compare(0, shown.size(), shown), 0);
}

// What a crash leaves: the blocks written so far, a second apart at most.
TEST(ReplayCutOff, LosesAtMostTheLastSecondWhenTheProgramDies) {
  const fs::path file = game_test::TempFolder("replay_crash") / "crash.gwrec";
  host::tape::Recorder recorder;
  ASSERT_TRUE(recorder.Open(file.string(), "test"));
  const int64_t lastNs = 7'654'321'000;
  for (int64_t t = 0; t <= lastNs; t += 1'000'000) {
    recorder.Retrace(t % 14'000'000 < 1'400'000);
    recorder.Yield(t);
  }
  // No Finish: the program died here, after a whole block.
  host::tape::Tape tape;
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  ASSERT_EQ(host::tape::ReadTape(bytes, tape), "");
  EXPECT_FALSE(tape.finished);
  EXPECT_FALSE(tape.cutInBlock);
  EXPECT_EQ(tape.cutAtByte, bytes.size());
  ASSERT_FALSE(tape.blocks.empty());
  EXPECT_GE(tape.blocks.back().yieldNs.back(), lastNs - 1'000'000'000);

  // Or in the middle of writing one: the blocks before it still read.
  const size_t whole = tape.blocks.size();
  bytes.resize(bytes.size() - 3);
  ASSERT_EQ(host::tape::ReadTape(bytes, tape), "");
  EXPECT_FALSE(tape.finished);
  EXPECT_TRUE(tape.cutInBlock);
  EXPECT_LT(tape.cutAtByte, bytes.size());
  EXPECT_EQ(tape.blocks.size(), whole - 1);
}

// A session longer than any replay reads: the file stops growing there and
// replays as one cut off.
TEST(ReplayCutOff, TheRecorderStopsAtTheLargestFileAReplayReads) {
  const fs::path file = game_test::TempFolder("replay_largest") / "long.gwrec";
  constexpr uint64_t kLargest = 4096;
  host::tape::Recorder recorder(kLargest);
  ASSERT_TRUE(recorder.Open(file.string(), "test"));
  for (int64_t t = 0; t <= 600'000'000'000; t += 100'000'000) {
    recorder.Retrace(t % 14'000'000 < 1'400'000);
    recorder.Clock({12, 0, 0, static_cast<uint8_t>(t / 10'000'000 % 100)});
    recorder.Yield(t);
  }
  const std::string why = recorder.Finish(0);
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  EXPECT_EQ(why, "cannot write the recording (it stopped at " + std::to_string(bytes.size()) +
                     " bytes, as large as a replay reads)");
  EXPECT_LE(bytes.size(), kLargest);
  EXPECT_GT(bytes.size(), kLargest - 100) << "a block is a few dozen bytes";
  host::tape::Tape tape;
  ASSERT_EQ(host::tape::ReadTape(bytes, tape), "");
  EXPECT_FALSE(tape.finished);
  EXPECT_FALSE(tape.cutInBlock);
}

// ---- A game that does not follow its recording -----------------------------

// Two yields, with one retrace reading before each and the time of day
// read once; then the program ended by itself.
host::tape::Tape TwoYields() {
  host::tape::Block block;
  block.yieldNs = {1'000'000, 2'000'000};
  block.retrace = {{1, 1}, {0, 1}};
  block.clock = {{4'320'000, 1}};
  block.end = host::tape::BlockEnd::kProgramEnded;
  host::tape::Tape tape;
  tape.blocks.push_back(block);
  tape.finished = true;
  return tape;
}

TEST(ReplayAstray, StopsWithOneLineWhenTheGameDoesNotFollowTheRecording) {
  struct Case {
    const char* name;
    void (*game)();       // ends the program by itself, as the recorded one did
    std::string message;  // empty: the game followed the recording
  };
  const Case cases[] = {
      {"as_recorded",
       [] {
         host::RetraceActive();
         host::GetTimeOfDay();
         host::Yield();
         host::RetraceActive();
         host::Yield();
         host::Exit(0);
       },
       ""},
      {"one_reading_too_many",
       [] {
         for (int i = 0; i < 3; ++i) host::RetraceActive();
       },
       "the game took another way than in the recording at yield 0 (one reading of the retrace "
       "flag too many)"},
      {"one_yield_too_many",
       [] {
         host::RetraceActive();
         host::GetTimeOfDay();
         host::Yield();
         host::RetraceActive();
         host::Yield();
         host::Yield();
       },
       "the game took another way than in the recording at yield 2 (one yield too many)"},
      {"a_reading_left_out",
       [] {
         host::RetraceActive();
         host::Yield();
         host::RetraceActive();
         host::Yield();
         host::Exit(0);
       },
       "the game took another way than in the recording: it ended at yield 2 with status 0"},
      {"another_status",
       [] {
         host::RetraceActive();
         host::GetTimeOfDay();
         host::Yield();
         host::RetraceActive();
         host::Yield();
         host::Exit(3);
       },
       "the game took another way than in the recording: it ended at yield 2 with status 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(host::testing::StartMachine({}), "");
    host::tape::Replayer replayer(TwoYields(), "game.gwrec");
    host::tape::replayer = &replayer;
    ::testing::internal::CaptureStderr();
    const int status = host::testing::RunGame(c.game);
    std::string printed = ::testing::internal::GetCapturedStderr();
    host::tape::replayer = nullptr;
    host::testing::StopMachine();
    if (!replayer.WasStopped()) {
      if (const std::string err = replayer.CheckEnd(status); !err.empty())
        printed += "grimblewheel: game.gwrec: " + err + "\n";
    }
    EXPECT_EQ(printed, c.message.empty() ? "" : "grimblewheel: game.gwrec: " + c.message + "\n");
  }
}

}  // namespace
