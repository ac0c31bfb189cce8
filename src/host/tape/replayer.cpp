#include "host/tape/replayer.h"

#include <fstream>
#include <iterator>

namespace host::tape {

std::unique_ptr<Replayer> LoadReplay(const std::string& file, std::string_view gameVersion,
                                     const Replayer::DataReader& read, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the recording";
    return nullptr;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  Tape tape;
  error = ReadTape(bytes, tape);
  if (error.empty() && tape.gameVersion != gameVersion)
    error =
        "recorded by Grimblewheel " + tape.gameVersion + "; this is " + std::string(gameVersion);
  if (error.empty() && tape.blocks.empty()) error = "cut off before anything was recorded";
  if (!error.empty()) return nullptr;
  auto replayer = std::make_unique<Replayer>(std::move(tape), file);
  error = replayer->CheckDataFiles(read);
  if (!error.empty()) return nullptr;
  return replayer;
}

Replayer::Replayer(Tape tape, std::string file) : tape_(std::move(tape)), file_(std::move(file)) {}

std::string Replayer::CheckDataFiles(const DataReader& read) const {
  for (const Block& block : tape_.blocks) {
    for (const FileAnswer& f : block.files) {
      if (f.kind != FileAnswer::Kind::kDataRead) continue;
      const auto bytes = read(f.name);
      const std::string prefix = "recorded with other data files: " + f.name;
      if (!bytes && f.present) return prefix + " is missing here";
      if (bytes && !f.present) return prefix + " was missing there";
      if (bytes && (bytes->size() != f.size || Fingerprint(*bytes) != f.hash))
        return prefix + " differs";
    }
  }
  return {};
}

void Replayer::Astray(std::string_view what) {
  stopped_ = true;
  Fatal(file_, "the game took another way than in the recording at yield " +
                   std::to_string(yieldsDone_) + " (" + std::string(what) + ")");
}

int64_t Replayer::Take(const std::vector<Run>& runs, Cursor& at, const char* what) {
  if (at.index >= runs.size()) Astray(std::string("one reading of ") + what + " too many");
  const Run& run = runs[at.index];
  if (++at.used == run.count) {
    ++at.index;
    at.used = 0;
  }
  return run.value;
}

bool Replayer::Retrace() {
  return Take(tape_.blocks[block_].retrace, retrace_, "the retrace flag") != 0;
}

TimeOfDay Replayer::Clock() {
  int64_t h = Take(tape_.blocks[block_].clock, clock_, "the time of day");
  TimeOfDay t{};
  t.hundredths = static_cast<uint8_t>(h % 100);
  h /= 100;
  t.seconds = static_cast<uint8_t>(h % 60);
  h /= 60;
  t.minutes = static_cast<uint8_t>(h % 60);
  t.hours = static_cast<uint8_t>(h / 60);
  return t;
}

int Replayer::QueueLength() {
  return static_cast<int>(Take(tape_.blocks[block_].queue, queue_, "the speaker's queue"));
}

uint32_t Replayer::Presses() {
  return static_cast<uint32_t>(Take(tape_.blocks[block_].presses, presses_, "the key count"));
}

bool Replayer::Buffer(bool pop, BufferedKey& key) {
  const std::vector<BufferAnswer>& answers = tape_.blocks[block_].buffer;
  if (buffer_.index >= answers.size()) Astray("one look at the keyboard buffer too many");
  const BufferAnswer& a = answers[buffer_.index];
  if (a.pop != pop)
    Astray(pop ? "a key taken where one was looked at" : "a key looked at where one was taken");
  if (++buffer_.used == a.count) {
    ++buffer_.index;
    buffer_.used = 0;
  }
  if (a.present) key = {a.character, a.scanCode};
  return a.present;
}

const FileAnswer& Replayer::TakeFile(FileAnswer::Kind kind, std::string_view name,
                                     const char* what) {
  const std::vector<FileAnswer>& files = tape_.blocks[block_].files;
  if (files_ >= files.size() || files[files_].kind != kind || files[files_].name != name)
    Astray(std::string(what) + " " + std::string(name));
  return files[files_++];
}

void Replayer::DataRead(std::string_view name, const std::optional<std::vector<uint8_t>>& bytes) {
  const FileAnswer& f = TakeFile(FileAnswer::Kind::kDataRead, name, "a read of the data file");
  if (f.present != bytes.has_value() ||
      (bytes && (bytes->size() != f.size || Fingerprint(*bytes) != f.hash)))
    Fatal(file_, "recorded with other data files: " + f.name + " differs");
}

std::optional<std::vector<uint8_t>> Replayer::SavedRead(std::string_view name) {
  const FileAnswer& f = TakeFile(FileAnswer::Kind::kSavedRead, name, "a read of the saved file");
  if (!f.present) return std::nullopt;
  return f.bytes;
}

std::string Replayer::SavedWrite(std::string_view name) {
  return TakeFile(FileAnswer::Kind::kSavedWrite, name, "a write of the saved file").error;
}

int64_t Replayer::NextYieldNs() const {
  const Block& block = tape_.blocks[block_];
  if (yield_ < block.yieldNs.size()) return block.yieldNs[yield_];
  return block.yieldNs.empty() ? 0 : block.yieldNs.back();
}

bool Replayer::BlockUsedUp() const {
  const Block& b = tape_.blocks[block_];
  return retrace_.index == b.retrace.size() && clock_.index == b.clock.size() &&
         queue_.index == b.queue.size() && presses_.index == b.presses.size() &&
         buffer_.index == b.buffer.size() && files_ == b.files.size();
}

void Replayer::NextBlock() {
  ++block_;
  yield_ = 0;
  keys_ = files_ = 0;
  retrace_ = clock_ = queue_ = presses_ = buffer_ = Cursor{};
}

void Replayer::EndOfYield(KeyInterrupt handler) {
  const Block& block = tape_.blocks[block_];
  if (yield_ >= block.yieldNs.size()) Astray("one yield too many");
  while (keys_ < block.keys.size() && block.keys[keys_].yield == yield_) {
    if (!handler) Astray("a key for a keyboard handler that is not there");
    handler(block.keys[keys_++].byte);
  }
  ++yield_;
  ++yieldsDone_;
  if (yield_ < block.yieldNs.size() || block.end == BlockEnd::kProgramEnded) return;
  if (block.end == BlockEnd::kEndedAtYield) {
    stopped_ = true;
    throw ProgramEnd{block.status};
  }
  if (!BlockUsedUp()) Astray("fewer readings than recorded");
  if (block_ + 1 == tape_.blocks.size()) {
    stopped_ = true;
    cutOffAtNs_ = block.yieldNs.back();
    throw ProgramEnd{0};
  }
  NextBlock();
}

std::string Replayer::CheckEnd(int status) const {
  const Block& block = tape_.blocks[block_];
  if (block_ + 1 == tape_.blocks.size() && yield_ == block.yieldNs.size() && BlockUsedUp() &&
      block.end == BlockEnd::kProgramEnded && block.status == status)
    return {};
  return "the game took another way than in the recording: it ended at yield " +
         std::to_string(yieldsDone_) + " with status " + std::to_string(status);
}

}  // namespace host::tape
