// The file of a recorded session: every answer the machine gave the game,
// in blocks that each end at a yield and carry their own check, so that a
// file cut off by a crash still reads up to its last whole block. The
// layout is described in docs/replay.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host::tape {

inline constexpr char kMagic[8] = {'G', 'W', 'R', 'E', 'C', '\r', '\n', 0x1A};
// A recording is written in format 1 unless it carries notes (a board's
// session tokens), which only format 2 reads; this program reads both.
inline constexpr uint16_t kFormatVersion = 2;
inline constexpr uint16_t kPlainFormatVersion = 1;
// A block is written at least this often, in yields.
inline constexpr size_t kMaxYieldsPerBlock = 1 << 16;
// No recording is larger: at the 400 bytes a second of the busiest
// session, a week of play without a break. The recorder stops there, and a
// replay refuses a larger file before reading it.
inline constexpr uint64_t kMaxRecordingBytes = uint64_t(256) << 20;

// A value the game read that many times in a row.
struct Run {
  int64_t value;
  uint64_t count;
};

// A scan-code byte sent to the game's keyboard handler during a yield
// (the yield's index within its block).
struct KeyByte {
  uint32_t yield;
  uint8_t byte;
};

// An answer of the system keyboard buffer; empty answers come in runs.
struct BufferAnswer {
  bool pop;  // KeyBufferPop, else KeyBufferPeek
  bool present;
  uint8_t character = 0, scanCode = 0;
  uint64_t count = 1;  // empty answers in a row; 1 for a key
};

struct FileAnswer {
  enum class Kind : uint8_t { kDataRead = 0, kSavedRead = 1, kSavedWrite = 2 };
  Kind kind;
  std::string name;
  bool present = false;        // reads: the file was there
  uint64_t size = 0;           // data read: its size ...
  uint64_t hash = 0;           // ... and hash; the contents stay out
  std::vector<uint8_t> bytes;  // saved read: the contents
  std::string error;           // saved write: the error, empty on success
};

// A text the host noted during a yield (the yield's index within its
// block) for whoever reads the recording: the game never sees it.
struct Note {
  uint32_t yield;
  std::string text;
};
inline constexpr size_t kMaxNoteBytes = 64;

// How a block ends the recording, if it does.
enum class BlockEnd : uint8_t {
  kMore = 0,          // more blocks follow
  kEndedAtYield = 1,  // the machine ended the program in the block's last yield
  kProgramEnded = 2,  // the program ended by itself after the block's answers
};

struct Block {
  std::vector<int64_t> yieldNs;  // the run time at which each yield returned
  std::vector<KeyByte> keys;
  std::vector<Run> retrace;  // 0 or 1
  std::vector<Run> clock;    // the time of day in hundredths since midnight
  std::vector<Run> queue;    // the speaker's queue length
  std::vector<Run> presses;  // the make-code count
  std::vector<BufferAnswer> buffer;
  std::vector<FileAnswer> files;
  BlockEnd end = BlockEnd::kMore;
  int32_t status = 0;  // the exit status, for a final block
  std::vector<Note> notes;  // format 2: after the end, when there are any
};

struct Tape {
  std::string gameVersion;
  std::vector<Block> blocks;
  bool finished = false;  // the last block ends the recording
  size_t cutAtByte = 0;   // not finished: the bytes that were whole
  // Not finished: the file ends inside a block (a crash cut it short),
  // rather than after a whole one (written as it stood, as the page's
  // download during a game is).
  bool cutInBlock = false;
};

// 64-bit FNV-1a: the fingerprint of a data file.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> EncodeHeader(std::string_view gameVersion,
                                  uint16_t formatVersion = kPlainFormatVersion);
// One framed block; `previousYieldNs` is the last yield of the block before.
std::vector<uint8_t> EncodeBlock(const Block& block, int64_t previousYieldNs);

// Where a block lies in its file, and the last yield of the block before.
struct BlockPlace {
  size_t at = 0, size = 0;  // its payload
  int64_t previousYieldNs = 0;
};

struct TapeIndex {
  std::string gameVersion;
  std::vector<BlockPlace> blocks;
  bool finished = false;
  size_t cutAtByte = 0;
  bool cutInBlock = false;  // as Tape's
};

// Reads a recording as its bytes come, holding one decoded block at a
// time: the header and each block's size are judged as soon as they are
// there, so a reader stops at the first bytes that cannot be a recording.
class TapeScanner {
 public:
  // Sees each block as it is read, with its place in the file.
  using Visit = std::function<void(const Block&, const BlockPlace&)>;
  explicit TapeScanner(Visit visit) : visit_(std::move(visit)) {}

  // `bytes` are the file's first bytes so far, the same ones each time and
  // more of them. Reads every whole block they hold; returns how many more
  // bytes it needs to go on, 0 once the file is refused.
  size_t Take(std::span<const uint8_t> bytes);
  // The file ends after `bytes`: empty, or why it cannot be replayed. A
  // file cut off at or inside its last block is not an error.
  std::string End(std::span<const uint8_t> bytes);

  // What has been read: the header's version, the blocks, how it ends
  // (as TapeIndex's, once End has been called).
  bool HeaderRead() const { return headerRead_; }
  const std::string& GameVersion() const { return gameVersion_; }
  size_t Blocks() const { return blocks_; }
  bool Finished() const { return finished_; }
  size_t CutAtByte() const { return cutAtByte_; }
  bool CutInBlock() const { return cutInBlock_; }

 private:
  size_t TakeHeader(std::span<const uint8_t> bytes);
  std::string Where() const;

  Visit visit_;
  Block block_;  // the one decoded block, its lists' room kept for the next
  std::string error_;
  std::string gameVersion_;
  bool headerRead_ = false;
  size_t at_ = 0;  // the bytes read, up to the last whole block
  int64_t lastYieldNs_ = 0;
  size_t blocks_ = 0;
  bool finished_ = false;
  size_t cutAtByte_ = 0;
  bool cutInBlock_ = false;
};

// A whole file in memory, read as TapeScanner does: `visit` sees each
// block in turn. Empty on success, else why the file cannot be replayed.
std::string ScanTape(std::span<const uint8_t> bytes, TapeIndex& index,
                     const std::function<void(const Block&)>& visit);
// Decodes again a block that ScanTape read.
Block DecodeBlockAt(std::span<const uint8_t> bytes, const BlockPlace& place);

// Reads a whole file into memory at once, as ScanTape.
std::string ReadTape(std::span<const uint8_t> bytes, Tape& tape);

// Appends a read to a run list, merging it with the run before.
inline void AddRun(std::vector<Run>& runs, int64_t value) {
  if (!runs.empty() && runs.back().value == value) {
    ++runs.back().count;
  } else {
    runs.push_back({value, 1});
  }
}

}  // namespace host::tape
