/*
 * Checks a recording and plays its answers back in the order they were given. LoadReplay passes
 * the file through a TapeScanner, compares version, names and data files, and hands the bytes and
 * the block index to a Replayer, which works on one block at a time in current_. The game's reads
 * move a cursor for each sort of answer through that block, and EndOfYield delivers keys and
 * notes, then steps to the next yield, the next block or the end. A read that does not fit the
 * recording goes to Astray, which ends the run.
 */
#include "host/tape/replayer.h"

#include <algorithm>
#include <cstring>

#include "host/system/system.h"
#include "host/tape/file_names.h"

namespace host::tape {

namespace {

std::string CannotRead(const system::InputFile& in) {
  return "cannot read the recording (" + in.error() + ")";
}

// Reads the file into `bytes` as `scan` asks for it, if it can be a
// recording at all: a regular file that starts with the magic bytes. A
// device, a pipe or a folder is refused before anything is read from it;
// a header or a block size that no recording has, as soon as it is read; a
// file larger than any recording, once its header is read. A file still
// being written is read as far as it went when it was opened.
std::string ReadRecording(const std::string& file, std::vector<uint8_t>& bytes, TapeScanner& scan) {
  system::InputFile in(system::PathOf(file));
  if (!in.open()) return CannotRead(in);
  system::InputFile::Kind kind;
  uint64_t size = 0;
  std::string error;
  if (!in.Inspect(kind, size)) {
    error = CannotRead(in);
  } else if (kind == system::InputFile::Kind::kFolder) {
    error = "a folder, not a recording";
  } else if (kind != system::InputFile::Kind::kRegular) {
    error = "not a regular file, so not a recording";
  } else {
    // The scanner says how many more bytes it needs, first with none read at all; 0 ends the
    // reading.
    size_t need = scan.Take(bytes);
    while (need > 0 && bytes.size() < size) {
      if (scan.HeaderRead() && size > kMaxRecordingBytes) {
        error = "larger than any recording (" + std::to_string(size) + " bytes; at most " +
                std::to_string(kMaxRecordingBytes >> 20) + " MiB)";
        break;
      }
      // The header in the pieces its check asks for; then 64 KiB or a block at a time.
      const uint64_t want = std::min<uint64_t>(
          scan.HeaderRead() ? std::max<size_t>(need, 1 << 16) : need, size - bytes.size());
      const size_t had = bytes.size();
      bytes.resize(had + want);
      const long n = in.Read(bytes.data() + had, static_cast<size_t>(want));
      // Keeps only what arrived: 100 bytes held, 64 asked for and 40 read leave 140. A negative n
      // counts as 0 here, so the cast cannot wrap.
      bytes.resize(had + static_cast<size_t>(std::max<long>(n, 0)));
      if (n < 0) {
        error = CannotRead(in);
        break;
      }
      if (n == 0) break;  // it was made shorter meanwhile
      need = scan.Take(bytes);
    }
  }
  if (!error.empty()) return error;
  return scan.End(bytes);
}

// A data file as the recording found it.
struct DataSeen {
  std::string name;
  bool present;
  uint64_t size, hash;
};

}  // namespace

std::unique_ptr<Replayer> LoadReplay(const std::string& file, std::string_view gameVersion,
                                     const Replayer::DataReader& read, std::string& error) {
  // The names first, all of them, before any file is opened; the data
  // files once each.
  std::string strangeName, changed;
  std::vector<DataSeen> data;
  TapeIndex index;
  // Called for each block as it is scanned. Only its place and what its file answers say are kept,
  // not the decoded block.
  TapeScanner scan([&](const Block& block, const BlockPlace& place) {
    index.blocks.push_back(place);
    for (const FileAnswer& f : block.files) {
      const bool dataRead = f.kind == FileAnswer::Kind::kDataRead;
      if (!(dataRead ? IsDataFileName(f.name) : IsSavedFileName(f.name))) {
        if (strangeName.empty()) strangeName = f.name;
        continue;
      }
      if (!dataRead) continue;
      auto seen = std::find_if(data.begin(), data.end(),
                               [&](const DataSeen& d) { return d.name == f.name; });
      // The first answer for a name is the one compared with the file here; later ones must agree
      // with it, as no single file could match two different answers.
      if (seen == data.end()) {
        data.push_back({f.name, f.present, f.size, f.hash});
      } else if (seen->present != f.present || seen->size != f.size || seen->hash != f.hash) {
        if (changed.empty()) changed = f.name;
      }
    }
  });
  std::vector<uint8_t> bytes;
  error = ReadRecording(file, bytes, scan);
  index.gameVersion = scan.GameVersion();
  index.finished = scan.Finished();
  index.cutAtByte = scan.CutAtByte();
  index.cutInBlock = scan.CutInBlock();
  if (error.empty() && index.gameVersion != gameVersion)
    error =
        "recorded by Grimblewheel " + Shown(index.gameVersion) + "; this is " + std::string(gameVersion);
  if (error.empty() && index.blocks.empty()) error = "cut off before anything was recorded";
  if (error.empty() && !strangeName.empty())
    error = "names a file the game does not use: '" + Shown(strangeName) + "'";
  // A strange name has already set the error by now, so read is called only with names that passed
  // the check. A file absent both there and here is a match.
  for (const DataSeen& f : data) {
    if (!error.empty()) break;
    std::string readError;
    const auto here = read(f.name, readError);
    const std::string prefix = "recorded with other data files: " + f.name;
    if (!readError.empty()) {
      error = prefix + ": " + readError;
    } else if (!here && f.present) {
      error = prefix + " is missing here";
    } else if (here && !f.present) {
      error = prefix + " was missing there";
    } else if (here && (here->size() != f.size || Fingerprint(*here) != f.hash)) {
      error = prefix + " differs";
    }
  }
  if (error.empty() && !changed.empty())
    error = "recorded with other data files: " + changed + " differs";
  if (!error.empty()) return nullptr;
  return std::make_unique<Replayer>(std::move(bytes), std::move(index), file);
}

// The count comes from the member, as the parameter has been moved from by then. This needs tape_
// declared before blockCount_; the other constructor needs the same of index_.
Replayer::Replayer(Tape tape, std::string file)
    : tape_(std::move(tape)), blockCount_(tape_.blocks.size()), file_(std::move(file)) {
  LoadBlock();
}

Replayer::Replayer(std::vector<uint8_t> bytes, TapeIndex index, std::string file)
    : bytes_(std::move(bytes)),
      index_(std::move(index)),
      blockCount_(index_.blocks.size()),
      file_(std::move(file)) {
  LoadBlock();
}

void Replayer::LoadBlock() {
  if (block_ >= blockCount_) return;
  // Blocks in tape_ mean the recording was given whole. Each is moved out, so a block can be
  // loaded only once and the replay only goes forward.
  if (!tape_.blocks.empty()) {
    current_ = std::move(tape_.blocks[block_]);
  } else {
    current_ = DecodeBlockAt(bytes_, index_.blocks[block_]);
  }
}

// Does not return, so callers index into the answers right after their check. The flag is set
// first because nothing after Fatal runs.
void Replayer::Astray(std::string_view what) {
  stopped_ = true;
  Fatal(file_, "the game took another way than in the recording at yield " +
                   std::to_string(yieldsDone_) + " (" + std::string(what) + ")");
}

// A run stands for count equal answers. With value 7 and count 3, three calls return 7, and the
// third also moves the cursor to the next run and sets used back to 0.
int64_t Replayer::Take(const std::vector<Run>& runs, Cursor& at, const char* what) {
  if (at.index >= runs.size()) Astray(std::string("one reading of ") + what + " too many");
  const Run& run = runs[at.index];
  if (++at.used == run.count) {
    ++at.index;
    at.used = 0;
  }
  return run.value;
}

bool Replayer::Retrace() { return Take(current_.retrace, retrace_, "the retrace flag") != 0; }

// Undoes Recorder::Clock from the smallest unit up: 4529678 gives 78 hundredths and leaves 45296,
// which gives 56 seconds and leaves 754, which is 34 minutes and 12 hours.
TimeOfDay Replayer::Clock() {
  int64_t h = Take(current_.clock, clock_, "the time of day");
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
  return static_cast<int>(Take(current_.queue, queue_, "the speaker's queue"));
}

uint32_t Replayer::Presses() {
  return static_cast<uint32_t>(Take(current_.presses, presses_, "the key count"));
}

bool Replayer::Buffer(bool pop, BufferedKey& key) {
  const std::vector<BufferAnswer>& answers = current_.buffer;
  if (buffer_.index >= answers.size()) Astray("one look at the keyboard buffer too many");
  const BufferAnswer& a = answers[buffer_.index];
  // Looking at a key and taking it are different answers, so a mismatch shows that the game has
  // left the recorded path. When nothing was in the buffer, key is left as it was.
  if (a.pop != pop)
    Astray(pop ? "a key taken where one was looked at" : "a key looked at where one was taken");
  if (++buffer_.used == a.count) {
    ++buffer_.index;
    buffer_.used = 0;
  }
  if (a.present) key = {a.character, a.scanCode};
  return a.present;
}

// Data reads, saved reads and saved writes share one list, so their order among each other is
// checked too. The reference points into current_ and holds only until the next block is loaded.
const FileAnswer& Replayer::TakeFile(FileAnswer::Kind kind, std::string_view name,
                                     const char* what) {
  const std::vector<FileAnswer>& files = current_.files;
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

// Past the block's last yield the time stands still: with yields at 100 and 250, it is 250 both
// before and after the second one. A block without yields gives 0.
int64_t Replayer::NextYieldNs() const {
  const Block& block = current_;
  if (yield_ < block.yieldNs.size()) return block.yieldNs[yield_];
  return block.yieldNs.empty() ? 0 : block.yieldNs.back();
}

// A partly used run keeps its index below the size, so used needs no check. Keys and notes are
// left out because EndOfYield hands them out itself, not the game's reads.
bool Replayer::BlockUsedUp() const {
  const Block& b = current_;
  return retrace_.index == b.retrace.size() && clock_.index == b.clock.size() &&
         queue_.index == b.queue.size() && presses_.index == b.presses.size() &&
         buffer_.index == b.buffer.size() && files_ == b.files.size();
}

// These positions count within a block, so they all start again; yieldsDone_ runs on for the
// messages.
void Replayer::NextBlock() {
  ++block_;
  yield_ = 0;
  keys_ = files_ = notes_ = 0;
  retrace_ = clock_ = queue_ = presses_ = buffer_ = Cursor{};
  LoadBlock();
}

void Replayer::EndOfYield(KeyInterrupt handler) {
  const Block& block = current_;
  if (yield_ >= block.yieldNs.size()) Astray("one yield too many");
  // Keys and notes carry the index of their yield within the block, so they go out before yield_
  // moves on.
  while (keys_ < block.keys.size() && block.keys[keys_].yield == yield_) {
    if (!handler) Astray("a key for a keyboard handler that is not there");
    handler(block.keys[keys_++].byte);
  }
  for (; notes_ < block.notes.size() && block.notes[notes_].yield == yield_; ++notes_)
    if (noteHeard) noteHeard(block.notes[notes_].text);
  ++yield_;
  ++yieldsDone_;
  // With more yields to come, or a program that ended by itself after this one, the game carries
  // on; CheckEnd judges that ending later.
  if (yield_ < block.yieldNs.size() || block.end == BlockEnd::kProgramEnded) return;
  if (block.end == BlockEnd::kEndedAtYield) {
    stopped_ = true;
    throw ProgramEnd{block.status};
  }
  // Each answer of a block must be used before the next is loaded, or the unread ones would be
  // lost unnoticed.
  if (!BlockUsedUp()) Astray("fewer readings than recorded");
  // The last block has no recorded end, so the recording was cut off here: the run ends with
  // status 0 and CutOffAtNs tells when.
  if (block_ + 1 == blockCount_) {
    stopped_ = true;
    cutOffAtNs_ = block.yieldNs.back();
    throw ProgramEnd{0};
  }
  NextBlock();
}

// Accepts the end only in the last block, with its yields and answers used up and the same status.
// It returns the refusal as text instead of stopping the run.
std::string Replayer::CheckEnd(int status) const {
  const Block& block = current_;
  if (block_ + 1 == blockCount_ && yield_ == block.yieldNs.size() && BlockUsedUp() &&
      block.end == BlockEnd::kProgramEnded && block.status == status)
    return {};
  return "the game took another way than in the recording: it ended at yield " +
         std::to_string(yieldsDone_) + " with status " + std::to_string(status);
}

}  // namespace host::tape
