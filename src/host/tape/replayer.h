// --replay: the game runs on the answers of a recording instead of the
// machine's own. Its keyboard, clocks and saved files are the recording's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/tape/format.h"

namespace host::tape {

class Replayer {
 public:
  // A recording read whole.
  Replayer(Tape tape, std::string file);
  // A file that ScanTape read, decoded again one block at a time as the
  // replay reaches it.
  Replayer(std::vector<uint8_t> bytes, TapeIndex index, std::string file);

  // Reads a data file for the check before the run; `error` is set when
  // the file is there but cannot be taken.
  using DataReader =
      std::function<std::optional<std::vector<uint8_t>>(std::string_view, std::string& error)>;

  bool Retrace();
  TimeOfDay Clock();
  int QueueLength();
  uint32_t Presses();
  bool Buffer(bool pop, BufferedKey& key);
  void DataRead(std::string_view name, const std::optional<std::vector<uint8_t>>& bytes);
  std::optional<std::vector<uint8_t>> SavedRead(std::string_view name);
  std::string SavedWrite(std::string_view name);

  // The run time at which the next yield returns.
  int64_t NextYieldNs() const;
  // After the machine's yield: the recorded key bytes go to the handler, and
  // the program ends where the recording does.
  void EndOfYield(KeyInterrupt handler);
  // The recording was cut off and the replay has reached its end: the run
  // time of its last yield, else -1.
  int64_t CutOffAtNs() const { return cutOffAtNs_; }
  // The host or the replay itself ended the run (not the game).
  void Stopped() { stopped_ = true; }
  bool WasStopped() const { return stopped_; }
  // The game ended the program by itself with `status`: empty if the
  // recorded run ended there too, else the refusal.
  std::string CheckEnd(int status) const;

 private:
  struct Cursor {
    size_t index = 0;
    uint64_t used = 0;  // reads taken from the run at index
  };
  int64_t Take(const std::vector<Run>& runs, Cursor& at, const char* what);
  const FileAnswer& TakeFile(FileAnswer::Kind kind, std::string_view name, const char* what);
  bool BlockUsedUp() const;
  void NextBlock();
  void LoadBlock();
  [[noreturn]] void Astray(std::string_view what);

  Tape tape_;  // the blocks, when read whole
  std::vector<uint8_t> bytes_;
  TapeIndex index_;
  size_t blockCount_ = 0;
  Block current_;
  std::string file_;
  size_t block_ = 0;
  size_t yield_ = 0;  // within the block
  size_t yieldsDone_ = 0;
  Cursor retrace_, clock_, queue_, presses_, buffer_;
  size_t keys_ = 0, files_ = 0, notes_ = 0;
  int64_t cutOffAtNs_ = -1;
  bool stopped_ = false;
};

// Reads a recording and checks that this program can replay it: a
// regular file, its format, the game's version, the names of the files it
// read, and then the data files themselves. Empty, with `error` set, if
// not. Only one block is decoded at a time, so the memory it takes is the
// file's size and a bounded block.
std::unique_ptr<Replayer> LoadReplay(const std::string& file, std::string_view gameVersion,
                                     const Replayer::DataReader& read, std::string& error);

// Set while a run is replayed.
inline Replayer* replayer = nullptr;
// Hears each note of the recording at the end of its yield.
inline void (*noteHeard)(std::string_view text) = nullptr;

}  // namespace host::tape
