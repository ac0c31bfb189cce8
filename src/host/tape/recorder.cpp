/*
 * Gathers the machine's answers in block_ and appends them to the file as encoded blocks. Open
 * must come first, since it writes the header; after that Yield decides when Flush writes the
 * block and starts an empty one. EndedInYield or Finish writes the last block with its end and
 * status. Once a write in Flush or Note fails, or the size limit is met, failed_ keeps later
 * blocks out of the file and Finish returns the reason.
 */
#include "host/tape/recorder.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace host::tape {
namespace {
// A crash loses at most the answers since the last flush.
constexpr int64_t kFlushEveryNs = 1'000'000'000;
}  // namespace

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

bool Recorder::Open(const std::string& path, std::string_view gameVersion) {
  path_ = path;
  gameVersion_ = gameVersion;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    why_ = std::strerror(errno);
    return false;
  }
  const std::vector<uint8_t> header = EncodeHeader(gameVersion);
  written_ = header.size();
  if (std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
      std::fflush(file_) == 0)
    return true;
  why_ = std::strerror(errno);
  return false;
}

void Recorder::Clock(const TimeOfDay& t) {
  // Hundredths of a second since midnight, so that one number fits a run: 12:34:56.78 becomes
  // 4529678.
  AddRun(block_.clock, ((int64_t(t.hours) * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths);
}

void Recorder::Buffer(bool pop, bool present, const BufferedKey& key) {
  // Only empty answers with the same pop are merged: three empty looks in a row are one entry
  // whose count went up twice. Each key found keeps its own entry.
  if (!present && !block_.buffer.empty()) {
    BufferAnswer& last = block_.buffer.back();
    if (!last.present && last.pop == pop) {
      ++last.count;
      return;
    }
  }
  block_.buffer.push_back({.pop = pop,
                           .present = present,
                           .character = present ? key.character : uint8_t(0),
                           .scanCode = present ? key.scanCode : uint8_t(0)});
}

// Size and fingerprint are enough here, since a replay only compares the data file; SavedRead
// keeps the bytes because the replay hands them back.
void Recorder::DataRead(std::string_view name, const std::optional<std::vector<uint8_t>>& bytes) {
  FileAnswer f{.kind = FileAnswer::Kind::kDataRead, .name = std::string(name)};
  f.present = bytes.has_value();
  if (bytes) {
    f.size = bytes->size();
    f.hash = Fingerprint(*bytes);
  }
  block_.files.push_back(std::move(f));
}

void Recorder::SavedRead(std::string_view name, const std::optional<std::vector<uint8_t>>& bytes) {
  FileAnswer f{.kind = FileAnswer::Kind::kSavedRead, .name = std::string(name)};
  f.present = bytes.has_value();
  if (bytes) f.bytes = *bytes;
  block_.files.push_back(std::move(f));
}

void Recorder::SavedWrite(std::string_view name, const std::string& error) {
  block_.files.push_back(
      {.kind = FileAnswer::Kind::kSavedWrite, .name = std::string(name), .error = error});
}

void Recorder::Note(std::string_view text) {
  if (!noted_ && file_ && !failed_) {
    // The header keeps its size: only its format and check change.
    const std::vector<uint8_t> header = EncodeHeader(gameVersion_, kFormatVersion);
    // The seek back to the end lets the next block be appended. If a step fails the position is
    // uncertain, so failed_ stops all further blocks.
    failed_ = std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
              std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
              std::fseek(file_, 0, SEEK_END) != 0;
    if (failed_) why_ = std::strerror(errno);
  }
  noted_ = true;
  block_.notes.push_back({static_cast<uint32_t>(block_.yieldNs.size()),
                          std::string(text.substr(0, kMaxNoteBytes))});
}

void Recorder::Yield(int64_t nowNs) {
  block_.yieldNs.push_back(nowNs);
  if (nowNs - lastFlushedYieldNs_ >= kFlushEveryNs || block_.yieldNs.size() == kMaxYieldsPerBlock)
    Flush();
}

void Recorder::EndedInYield(int64_t nowNs, int status) {
  block_.yieldNs.push_back(nowNs);
  block_.end = BlockEnd::kEndedAtYield;
  block_.status = status;
  Flush();
  ended_ = true;
}

std::string Recorder::Finish(int status) {
  if (!ended_) {
    block_.end = BlockEnd::kProgramEnded;
    block_.status = status;
    Flush();
    ended_ = true;
  }
  const bool closed = file_ && std::fclose(file_) == 0;
  if (!closed && why_.empty()) why_ = std::strerror(errno);
  file_ = nullptr;
  if (failed_ || !closed) return "cannot write the recording (" + why_ + ")";
  return {};
}

void Recorder::Flush() {
  if (file_ && !failed_) {
    const std::vector<uint8_t> bytes = EncodeBlock(block_, lastFlushedYieldNs_);
    // The whole block is dropped, so the file still ends where a block does: with 900 bytes
    // written and a limit of 1000, a block of 150 is left out.
    if (written_ + bytes.size() > maxBytes_) {
      failed_ = true;
      why_ = "it stopped at " + std::to_string(written_) + " bytes, as large as a replay reads";
    } else {
      failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
                std::fflush(file_) != 0;
      if (failed_) why_ = std::strerror(errno);
      written_ += bytes.size();
    }
  }
  if (!block_.yieldNs.empty()) lastFlushedYieldNs_ = block_.yieldNs.back();
  // Emptied even when nothing was written, so memory does not grow after a failure.
  block_ = Block{};
}

}  // namespace host::tape
