// --record: every answer the machine gives the game goes into a file,
// written through a buffer that is flushed about once a second.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/tape/format.h"

namespace host::tape {

class Recorder {
 public:
  // A recording stops growing before `maxBytes`, the most a replay reads:
  // what it holds then replays as a recording cut off there.
  explicit Recorder(uint64_t maxBytes = kMaxRecordingBytes) : maxBytes_(maxBytes) {}
  ~Recorder();
  // Creates the file and writes its header; false if it cannot be written.
  bool Open(const std::string& path, std::string_view gameVersion);
  // Why Open or Finish failed.
  const std::string& Why() const { return why_; }

  void Retrace(bool on) { AddRun(block_.retrace, on ? 1 : 0); }
  void Clock(const TimeOfDay& t);
  void QueueLength(int length) { AddRun(block_.queue, length); }
  void Presses(uint32_t count) { AddRun(block_.presses, count); }
  void Buffer(bool pop, bool present, const BufferedKey& key);
  void DataRead(std::string_view name, const std::optional<std::vector<uint8_t>>& bytes);
  void SavedRead(std::string_view name, const std::optional<std::vector<uint8_t>>& bytes);
  void SavedWrite(std::string_view name, const std::string& error);
  // A byte sent to the game's keyboard handler during the yield under way.
  void KeyByte(uint8_t byte) {
    block_.keys.push_back({static_cast<uint32_t>(block_.yieldNs.size()), byte});
  }

  // A text for the recording's reader during the yield under way (a
  // board's session token); the game never sees it. The first one makes
  // the file's format 2.
  void Note(std::string_view text);

  // A yield returned at run time nowNs.
  void Yield(int64_t nowNs);
  // Writes the answers up to the yield just returned now rather than within
  // the second, for a file that is wanted as it stands (the page's download).
  void FlushNow() {
    if (!block_.yieldNs.empty()) Flush();
  }
  // The machine ended the program during the yield that was under way.
  void EndedInYield(int64_t nowNs, int status);
  // The program ended; writes what is left. Empty, or the write error.
  std::string Finish(int status);

 private:
  void Flush();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string why_;
  Block block_;                     // the answers since the last flush
  int64_t lastFlushedYieldNs_ = 0;  // the last yield of the blocks written
  bool ended_ = false;              // the final block is written
  bool failed_ = false;             // a write failed: the rest is dropped
  uint64_t maxBytes_;
  uint64_t written_ = 0;  // the file's size so far
  std::string gameVersion_;
  bool noted_ = false;  // the header says format 2
};

// Set while a run is recorded.
inline Recorder* recorder = nullptr;

}  // namespace host::tape
