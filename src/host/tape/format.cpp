/*
 * Turns blocks of recorded answers into checked, framed bytes and back. EncodeBlock and
 * DecodeBlock are mirror images: they handle the same fields in the same order, so a change to one
 * needs the same change in the other. Times are stored relative to the yield before, which is why
 * the last yield time is handed from block to block. TapeScanner reads the header, then for each
 * frame judges the size, the CRC and the contents before its visitor sees the block; ScanTape and
 * ReadTape are built on it.
 */
#include "host/tape/format.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "host/tape/crc32.h"

namespace host::tape {
namespace {

// The largest payload the scanner accepts; it is tested before the scanner asks for the payload's
// bytes.
constexpr uint64_t kMaxBlockBytes = 16u << 20;
// What a block may make of its bytes once decoded: far above what a second
// of play gives, low enough that a crafted block cannot exhaust memory.
constexpr uint64_t kMaxDecodedBlockBytes = 4u << 20;
// This limit and the two below work on both sides: the encoder cuts a longer text, the reader
// refuses it. A version of at most 64 bytes also keeps its length in a single byte.
constexpr size_t kMaxVersionBytes = 64;
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxErrorBytes = 1024;
constexpr uint64_t kMaxCount = uint64_t(1) << 48;
// About 146 years. Being half the range of int64_t, it leaves room to add a step or find the next
// edge before the result is tested.
constexpr int64_t kMaxRunNs = int64_t(1) << 62;
// 24 * 60 * 60 * 100.
constexpr int64_t kHundredthsPerDay = 8'640'000;

// Most yields return at an edge of the retrace flag or one millisecond
// after the last (the headless host's longest step): those are coded by
// kind alone. The refresh is 70.086 Hz and the flag is on for 1.4 ms.
constexpr int64_t kStepNs = 1'000'000;
constexpr int64_t kRetraceOnNs = 1'400'000;
// Stored in the low two bits of a yield item, with the run's length less one above them; the
// fourth value, 3, is refused.
enum YieldCode : uint64_t { kAtRetraceEdge = 0, kOneStepOn = 1, kExplicit = 2 };
// Yields coded by kind alone each move the time on by a millisecond or to
// a retrace edge; a block covers a second of run time, so it holds about
// two thousand of them at most. Only explicit times, a byte each at least,
// make up a larger block.
constexpr uint64_t kMaxYieldsByKind = 4096;

// The time at which refresh `k` begins: 0 for k = 0, 14'268'185 for k = 1. 70'086 refreshes take
// exactly 1000 seconds, so whole groups of them are multiplied out and only the remainder is
// divided. Multiplying k by 10^12 directly would overflow after about a day and a half of run
// time.
int64_t RefreshStartNs(int64_t k) {
  // k * 10^12 / 70086 rounded up, split so that it fits 64 bits.
  const int64_t q = k / 70'086, r = k % 70'086;
  return q * 1'000'000'000'000 + (r * 1'000'000'000'000 + 70'085) / 70'086;
}

// The retrace edges one after another: the edge after the last one is found
// without a search, the one after any other time by one.
class RetraceEdges {
 public:
  // Returns the first edge later than `ns`. From 0 on, feeding each result back in gives 1'400'000
  // (flag off), 14'268'185 (on), 15'668'185 (off). The answer depends on `ns` alone; the state
  // kept only saves the search.
  int64_t After(int64_t ns) {
    if (ns != last_) {
      // The divisor is the period rounded up, so the quotient can fall short of the true refresh
      // but not pass it; the loop below makes up the difference.
      frame_ = ns / 14'268'185;
      while (RefreshStartNs(frame_ + 1) <= ns) ++frame_;
      while (frame_ > 0 && RefreshStartNs(frame_) > ns) --frame_;
      wentOff_ = ns >= RefreshStartNs(frame_) + kRetraceOnNs;
    }
    // With the flag already off the next edge is the start of the next refresh, otherwise it is
    // the end of this one's on time.
    if (wentOff_) {
      last_ = RefreshStartNs(++frame_);
    } else {
      last_ = RefreshStartNs(frame_) + kRetraceOnNs;
    }
    wentOff_ = !wentOff_;
    return last_;
  }

 private:
  // No run time is negative, so the first call makes the search.
  int64_t last_ = -1;
  int64_t frame_ = 0;     // the refresh period of the last edge
  bool wentOff_ = false;  // the last edge was the flag going off
};

// The cheap test first: either kind reads back the same time.
uint64_t CodeOf(int64_t previous, int64_t t, RetraceEdges& edges) {
  if (t == previous + kStepNs) return kOneStepOn;
  if (t == edges.After(previous)) return kAtRetraceEdge;
  return kExplicit;
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ (v < 0 ? ~uint64_t(0) : 0); }
int64_t UnZigZag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

// Builds bytes in `out`. Its limits are the callers' business: it writes whatever it is given.
class Writer {
 public:
  std::vector<uint8_t> out;
  void Byte(uint8_t b) { out.push_back(b); }
  // Seven bits to a byte, lowest first, the high bit set while more follow: 300 is written as AC
  // 02.
  void Varint(uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  // The low `bytes` bytes of `v`, lowest first, whatever the machine's own order.
  void Fixed(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bytes(const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }
  void String(std::string_view s) {
    Varint(s.size());
    Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  // Each value is stored as its difference from the one before, each count less one, so a count
  // must be at least 1. Runs of 100 three times and 105 once give the numbers 2, 200, 2, 10, 0.
  void Runs(const std::vector<Run>& runs) {
    Varint(runs.size());
    int64_t previous = 0;
    for (const Run& r : runs) {
      Varint(ZigZag(r.value - previous));
      Varint(r.count - 1);
      previous = r.value;
    }
  }
};

// Reads with a sticky failure: after the first problem every read returns
// zero and `why` says what went wrong.
class Reader {
 public:
  // Only points into `data`, which must outlive the reader.
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  std::string why;
  bool Ok() const { return why.empty(); }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  // Keeps the first reason; later ones are mere consequences of it.
  void Fail(const char* reason) {
    if (why.empty()) why = reason;
  }
  uint8_t Byte() {
    // The wording matters: TapeScanner compares `why` with "it ends early" to tell bytes still to
    // come from damage.
    if (!Ok() || p_ == end_) return Fail("it ends early"), 0;
    return *p_++;
  }
  uint64_t Varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = Byte();
      if (!Ok()) return 0;
      // Nine bytes fill 63 bits, so the tenth has room for one more bit and may not announce an
      // eleventh.
      if (shift == 63 && b > 1) break;
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    return Fail("a number is too long"), 0;
  }
  // May return a partial number if the bytes run out, so the caller must look at Ok().
  uint64_t Fixed(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(Byte()) << (8 * i);
    return v;
  }
  std::string String(size_t limit) {
    const uint64_t n = Varint();
    // The limit comes first, so that an overlong text counts as damage and not as a file that
    // needs more bytes.
    if (n > limit) return Fail("a text is too long"), std::string();
    if (n > Left()) return Fail("it ends early"), std::string();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  uint64_t Count() {
    const uint64_t n = Varint() + 1;
    if (n > kMaxCount) Fail("a count is too large");
    return n;
  }
  // The number of entries of a list; each takes at least one byte, and
  // `entryBytes` once decoded.
  uint64_t ListSize(size_t entryBytes) {
    // The whole list is claimed before its first entry is stored. After a failure the size is 0,
    // so the caller's loop does not run.
    const uint64_t n = Varint();
    if (n > Left()) Fail("a list is longer than its block");
    Claim(n * entryBytes);
    return Ok() ? n : 0;
  }
  // Counts what the decoded block will hold.
  void Claim(uint64_t bytes) {
    // One sum serves all the lists and texts of a block: 65'536 yields alone claim 524'288 of the
    // 4'194'304 bytes.
    claimed_ += bytes;
    if (claimed_ > kMaxDecodedBlockBytes) Fail("it claims more than a block may hold");
  }
  // The range must include 0, where `value` starts.
  void Runs(std::vector<Run>& runs, int64_t lowest, int64_t highest) {
    const uint64_t n = ListSize(sizeof(Run));
    int64_t value = 0;
    for (uint64_t i = 0; i < n && Ok(); ++i) {
      const int64_t delta = UnZigZag(Varint());
      // Compares the step with the room left on either side, because adding first could overflow
      // on a wild delta.
      if (delta > highest - value || delta < lowest - value)
        return Fail("a reading is out of range");
      value += delta;
      runs.push_back({value, Count()});
    }
  }
  // Public because callers step over raw bytes themselves; they must compare with Left() before
  // moving it.
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t claimed_ = 0;
};

// Empties a block and keeps its lists' room.
void Clear(Block& block) {
  // TapeScanner decodes into the same Block over and over, so a field added to Block must be reset
  // here too, or it would carry over from the block before.
  block.yieldNs.clear();
  block.keys.clear();
  block.retrace.clear();
  block.clock.clear();
  block.queue.clear();
  block.presses.clear();
  block.buffer.clear();
  block.files.clear();
  block.end = BlockEnd::kMore;
  block.status = 0;
  block.notes.clear();
}

// `lastYieldNs` comes in as the last yield of the block before and goes out as this block's last.
// On failure both it and `block` are left partly changed, so the caller must check `in` before
// using them.
void DecodeBlock(Reader& in, int64_t& lastYieldNs, Block& block) {
  Clear(block);
  const uint64_t yields = in.Varint();
  // Tested before anything is reserved. It also keeps every yield index within 32 bits.
  if (yields > kMaxYieldsPerBlock) return in.Fail("it holds too many yields");
  in.Claim(yields * sizeof(int64_t));
  if (!in.Ok()) return;
  // Room for the yields that the bytes can hold, at most: a byte for each
  // explicit time, and those coded by kind.
  block.yieldNs.reserve(std::min<uint64_t>(yields, kMaxYieldsByKind + in.Left()));
  uint64_t byKind = 0;
  RetraceEdges edges;
  while (block.yieldNs.size() < yields && in.Ok()) {
    // Item 9, for example, is 2 << 2 | 1: three yields, each one millisecond after the last.
    const uint64_t item = in.Varint();
    const uint64_t code = item & 3, count = (item >> 2) + 1;
    if (count > yields - block.yieldNs.size()) return in.Fail("more yields than the block holds");
    // Such a run costs a few bytes however long it is, so the block's size does not bound it; the
    // sum over all items does.
    if (code != kExplicit && (byKind += count) > kMaxYieldsByKind)
      return in.Fail("it holds more yields than a second of play makes");
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
      int64_t t = 0;
      if (code == kAtRetraceEdge) {
        t = edges.After(lastYieldNs);
      } else if (code == kOneStepOn) {
        t = lastYieldNs + kStepNs;
      } else if (code == kExplicit) {
        const uint64_t delta = in.Varint();
        // `lastYieldNs` never exceeds kMaxRunNs here, so the subtraction cannot go below zero. The
        // delta is unsigned: time does not run backwards.
        if (delta > uint64_t(kMaxRunNs - lastYieldNs)) return in.Fail("a time is out of range");
        t = lastYieldNs + static_cast<int64_t>(delta);
      } else {
        return in.Fail("a yield is of no known kind");
      }
      // For the two kinds that carry no delta to test.
      if (t > kMaxRunNs) return in.Fail("a time is out of range");
      lastYieldNs = t;
      block.yieldNs.push_back(t);
    }
  }
  const uint64_t keys = in.ListSize(sizeof(KeyByte));
  uint64_t yield = 0;
  for (uint64_t i = 0; i < keys && in.Ok(); ++i) {
    // Stored as the distance from the last key's yield; 0 means another key in the same yield.
    yield += in.Varint();
    if (yield >= yields) return in.Fail("a key comes after the block's last yield");
    block.keys.push_back({static_cast<uint32_t>(yield), in.Byte()});
  }
  const uint64_t flips = in.ListSize(sizeof(Run));
  if (flips > 0) {
    // Only the first value is stored, since the runs alternate: a 1 followed by counts of 3 and 5
    // reads as on three times, then off five times.
    int64_t on = in.Byte();
    if (on > 1) return in.Fail("a retrace reading is neither on nor off");
    for (uint64_t i = 0; i < flips && in.Ok(); ++i, on ^= 1)
      block.retrace.push_back({on, in.Count()});
  }
  // The clock falls back at midnight, which is why runs hold signed differences.
  in.Runs(block.clock, 0, kHundredthsPerDay - 1);
  in.Runs(block.queue, 0, INT32_MAX);
  in.Runs(block.presses, 0, UINT32_MAX);
  const uint64_t buffered = in.ListSize(sizeof(BufferAnswer));
  for (uint64_t i = 0; i < buffered && in.Ok(); ++i) {
    // Bit 0 tells a pop from a peek, bit 1 whether there was a key. A key is followed by its two
    // bytes, an empty answer by its run length.
    const uint8_t tag = in.Byte();
    if (tag > 3) return in.Fail("a keyboard buffer answer is unknown");
    BufferAnswer a{.pop = (tag & 1) != 0, .present = (tag & 2) != 0};
    if (a.present) {
      a.character = in.Byte();
      a.scanCode = in.Byte();
    } else {
      a.count = in.Count();
    }
    block.buffer.push_back(a);
  }
  const uint64_t files = in.ListSize(sizeof(FileAnswer));
  for (uint64_t i = 0; i < files && in.Ok(); ++i) {
    // Any byte is accepted here; the switch below refuses unknown kinds.
    FileAnswer f{.kind = static_cast<FileAnswer::Kind>(in.Byte())};
    f.name = in.String(kMaxNameBytes);
    in.Claim(f.name.size());
    if (in.Ok() && f.name.empty()) return in.Fail("a file has no name");
    switch (f.kind) {
      case FileAnswer::Kind::kDataRead:
      case FileAnswer::Kind::kSavedRead: {
        const uint8_t present = in.Byte();
        if (present > 1) return in.Fail("a file read is unknown");
        f.present = present == 1;
        if (!f.present) break;
        // For a data file this is only a number to compare, as the contents are not in the block;
        // for a saved file that many bytes follow.
        f.size = in.Varint();
        if (f.kind == FileAnswer::Kind::kDataRead) {
          f.hash = in.Fixed(8);
        } else if (f.size > in.Left()) {
          return in.Fail("a saved file is longer than its block");
        } else {
          in.Claim(f.size);
          // Must come before the copy, or a claim already refused would still be allocated.
          if (!in.Ok()) return;
          f.bytes.assign(in.p_, in.p_ + f.size);
          in.p_ += f.size;
        }
        break;
      }
      case FileAnswer::Kind::kSavedWrite:
        f.error = in.String(kMaxErrorBytes);
        in.Claim(f.error.size());
        break;
      default:
        return in.Fail("a file answer is unknown");
    }
    block.files.push_back(std::move(f));
  }
  const uint8_t end = in.Byte();
  if (end > 2) return in.Fail("its ending is unknown");
  block.end = static_cast<BlockEnd>(end);
  // Only a final block carries an exit status.
  if (block.end != BlockEnd::kMore) {
    const int64_t status = UnZigZag(in.Varint());
    if (status < INT32_MIN || status > INT32_MAX) return in.Fail("the exit status is out of range");
    block.status = static_cast<int32_t>(status);
  }
  // Blocks are written at yields; only the one after the program's own end
  // may hold none.
  if (block.yieldNs.empty() && block.end != BlockEnd::kProgramEnded)
    return in.Fail("it holds no yield");
  // Notes are an optional tail, recognised by bytes remaining after the ending.
  if (in.Ok() && in.Left() != 0) {
    const uint64_t notes = in.ListSize(sizeof(Note));
    // An empty list is refused because the encoder writes none. ListSize also gives 0 after a
    // failure of its own, and then Fail keeps that earlier reason.
    if (notes == 0) return in.Fail("bytes are left over");
    uint64_t at = 0;
    for (uint64_t i = 0; i < notes && in.Ok(); ++i) {
      at += in.Varint();
      if (at >= yields) return in.Fail("a note comes after the block's last yield");
      std::string text = in.String(kMaxNoteBytes);
      in.Claim(text.size());
      block.notes.push_back({static_cast<uint32_t>(at), std::move(text)});
    }
    if (in.Ok() && in.Left() != 0) in.Fail("bytes are left over");
  }
}

}  // namespace

// Multiplication wraps at 64 bits by design of the hash; no bytes at all give the starting value.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// The check covers everything before it. A version of "1.2" makes 8 + 2 + 1 + 3 + 4 = 18 bytes.
std::vector<uint8_t> EncodeHeader(std::string_view gameVersion, uint16_t formatVersion) {
  Writer w;
  w.Bytes(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
  w.Fixed(formatVersion, 2);
  w.String(gameVersion.substr(0, kMaxVersionBytes));
  w.Fixed(Crc32(w.out.data(), w.out.size()), 4);
  return w.out;
}

// `previousYieldNs` must be the value the decoder will hold at this point, or relative times
// shift. Yield times may not decrease, and keys and notes must be in the order of their yields,
// since differences are written unsigned.
std::vector<uint8_t> EncodeBlock(const Block& block, int64_t previousYieldNs) {
  Writer w;
  const std::vector<int64_t>& times = block.yieldNs;
  w.Varint(times.size());
  RetraceEdges edges;
  for (size_t i = 0; i < times.size();) {
    // After 0, the times 1'000'000, 2'000'000 and 2'300'000 give item 5 (two single steps), then
    // item 2 (one explicit time) and its delta of 300'000.
    const uint64_t code = CodeOf(previousYieldNs, times[i], edges);
    // A run of yields of the same kind; explicit times follow their item.
    size_t end = i + 1;
    // A separate variable, because the loop that writes the deltas still needs `previousYieldNs`
    // as it was before the run.
    int64_t last = times[i];
    while (end < times.size() && CodeOf(last, times[end], edges) == code) last = times[end++];
    w.Varint(uint64_t(end - i - 1) << 2 | code);
    for (; i < end; ++i) {
      if (code == kExplicit) w.Varint(static_cast<uint64_t>(times[i] - previousYieldNs));
      previousYieldNs = times[i];
    }
  }
  w.Varint(block.keys.size());
  uint32_t yield = 0;
  for (const KeyByte& k : block.keys) {
    w.Varint(k.yield - yield);
    w.Byte(k.byte);
    yield = k.yield;
  }
  w.Varint(block.retrace.size());
  // The other values follow by alternation, so neighbouring runs must differ, as AddRun leaves
  // them.
  if (!block.retrace.empty()) w.Byte(static_cast<uint8_t>(block.retrace.front().value));
  for (const Run& r : block.retrace) w.Varint(r.count - 1);
  w.Runs(block.clock);
  w.Runs(block.queue);
  w.Runs(block.presses);
  w.Varint(block.buffer.size());
  for (const BufferAnswer& a : block.buffer) {
    w.Byte(static_cast<uint8_t>((a.pop ? 1 : 0) | (a.present ? 2 : 0)));
    if (a.present) {
      w.Byte(a.character);
      w.Byte(a.scanCode);
    } else {
      // As with runs, a count of 0 would wrap.
      w.Varint(a.count - 1);
    }
  }
  w.Varint(block.files.size());
  for (const FileAnswer& f : block.files) {
    w.Byte(static_cast<uint8_t>(f.kind));
    w.String(f.name.substr(0, kMaxNameBytes));
    if (f.kind == FileAnswer::Kind::kSavedWrite) {
      w.String(std::string_view(f.error).substr(0, kMaxErrorBytes));
      continue;
    }
    w.Byte(f.present ? 1 : 0);
    if (!f.present) continue;
    if (f.kind == FileAnswer::Kind::kDataRead) {
      w.Varint(f.size);
      w.Fixed(f.hash, 8);
    } else {
      // The length comes from the bytes themselves, not from `size`, which the decoder fills in
      // from it.
      w.Varint(f.bytes.size());
      w.Bytes(f.bytes.data(), f.bytes.size());
    }
  }
  w.Byte(static_cast<uint8_t>(block.end));
  if (block.end != BlockEnd::kMore) w.Varint(ZigZag(block.status));
  // Without notes not even a zero is written, as DecodeBlock refuses an empty list.
  if (!block.notes.empty()) {
    w.Varint(block.notes.size());
    uint32_t at = 0;
    for (const Note& n : block.notes) {
      w.Varint(n.yield - at);
      w.String(std::string_view(n.text).substr(0, kMaxNoteBytes));
      at = n.yield;
    }
  }

  // The frame is the payload's size, the payload and its CRC: 200 bytes become 2 + 200 + 4.
  Writer framed;
  framed.Varint(w.out.size());
  framed.Bytes(w.out.data(), w.out.size());
  framed.Fixed(Crc32(w.out.data(), w.out.size()), 4);
  return framed.out;
}

// Counts from 1 and gives the offset of the frame's start, so it names the block being read only
// while `blocks_` and `at_` have not yet moved past it.
std::string TapeScanner::Where() const {
  return "block " + std::to_string(blocks_ + 1) + " (at byte " + std::to_string(at_) + ")";
}

// Returns how many more bytes are needed. 0 means either refused, with `error_` set, or done, with
// `headerRead_` set.
size_t TapeScanner::TakeHeader(std::span<const uint8_t> bytes) {
  const size_t magicSize = sizeof kMagic;
  // Compares as much of the magic as has arrived, so a wrong file can be refused at its first
  // byte.
  const size_t shown = std::min(bytes.size(), magicSize);
  if (shown > 0 && std::memcmp(bytes.data(), kMagic, shown) != 0) {
    error_ = "not a Grimblewheel recording";
    return 0;
  }
  // The magic, the format version and the version's length come first.
  constexpr size_t kShortest = sizeof kMagic + 2 + 1;
  // kShortest is 11, so with 4 bytes present it asks for 7.
  if (bytes.size() < kShortest) return kShortest - bytes.size();
  Reader in(bytes.data(), bytes.size());
  in.p_ += magicSize;
  const uint64_t version = in.Fixed(2);
  // Judged before the rest, so that another format is reported as such and not as damage.
  if (version < kPlainFormatVersion || version > kFormatVersion) {
    error_ = "recorded in format version " + std::to_string(version) +
             "; this program reads versions " + std::to_string(kPlainFormatVersion) + " to " +
             std::to_string(kFormatVersion);
    return 0;
  }
  std::string gameVersion = in.String(kMaxVersionBytes);
  // Measured before the check is read, so it spans exactly the bytes the check covers.
  const size_t headerBytes = bytes.size() - in.Left();
  const uint32_t check = static_cast<uint32_t>(in.Fixed(4));
  if (!in.Ok()) {
    if (in.why != "it ends early") {
      error_ = "damaged: its header does not read (" + in.why + ")";
      return 0;
    }
    // The version's length read, the header's size is known.
    const size_t lengthAt = kShortest - 1;
    // Reads the length again by itself. With a length of 5 the header is 11 + 5 + 4 = 20 bytes, so
    // 12 present leave 8 to ask for.
    Reader length(bytes.data() + lengthAt, bytes.size() - lengthAt);
    const uint64_t n = length.Varint();
    if (!length.Ok()) return 1;
    const size_t whole = bytes.size() - length.Left() + n + 4;
    // Never 0, which the caller would take for a refusal.
    return whole > bytes.size() ? whole - bytes.size() : 1;
  }
  if (check != Crc32(bytes.data(), headerBytes)) {
    error_ = "damaged: its header fails its check";
    return 0;
  }
  gameVersion_ = std::move(gameVersion);
  headerRead_ = true;
  // The first frame starts here, right after the header's check.
  at_ = bytes.size() - in.Left();
  return 0;
}

// Resumes at `at_`, which moves only past whole, accepted blocks; a frame still incomplete is read
// afresh on the next call. An error is final.
size_t TapeScanner::Take(std::span<const uint8_t> bytes) {
  if (!error_.empty()) return 0;
  if (!headerRead_) {
    const size_t need = TakeHeader(bytes);
    if (!headerRead_) return need;
  }
  for (;;) {
    // Asks for one byte even after the final block, so that data following it is noticed.
    if (at_ == bytes.size()) return 1;
    if (finished_) {
      error_ = "damaged: data follows the end of the recording, at byte " + std::to_string(at_);
      return 0;
    }
    Reader frame(bytes.data() + at_, bytes.size() - at_);
    const uint64_t size = frame.Varint();
    // A size cut short may still be the cut a crash leaves; a size too
    // long to be a number is damage.
    if (!frame.Ok() && frame.why == "it ends early") return 1;
    // No payload is empty: even a block without yields writes its list sizes and its ending.
    if (!frame.Ok() || size == 0 || size > kMaxBlockBytes) {
      error_ = "damaged: " + Where() + " has an impossible size";
      return 0;
    }
    // The 4 is the check after the payload.
    if (frame.Left() < size + 4) return static_cast<size_t>(size + 4 - frame.Left());
    const uint8_t* payload = frame.p_;
    frame.p_ += size;
    if (static_cast<uint32_t>(frame.Fixed(4)) != Crc32(payload, size)) {
      error_ = "damaged: " + Where() + " fails its check";
      return 0;
    }
    // Taken before DecodeBlock moves `lastYieldNs_` on, since decoding the block again needs the
    // time before it.
    const BlockPlace place{static_cast<size_t>(payload - bytes.data()), static_cast<size_t>(size),
                           lastYieldNs_};
    Reader body(payload, size);
    DecodeBlock(body, lastYieldNs_, block_);
    if (!body.Ok()) {
      error_ = "damaged: " + Where() + " does not read (" + body.why + ")";
      return 0;
    }
    // This and the count are updated before the visit, so a visitor that asks the scanner finds
    // this block included.
    finished_ = block_.end != BlockEnd::kMore;
    ++blocks_;
    // The next block overwrites `block_`, so a visitor must copy what it wants to keep.
    visit_(block_, place);
    at_ = bytes.size() - frame.Left();
  }
}

// Take first reads whatever whole blocks remain. An empty file ends up as truncated, because its
// header was never read.
std::string TapeScanner::End(std::span<const uint8_t> bytes) {
  Take(bytes);
  if (!error_.empty()) return error_;
  if (!headerRead_) return "truncated: the file ends inside its header";
  // What is left after the whole blocks is a block a crash cut short.
  cutAtByte_ = at_;
  // Bytes beyond the last whole block mean a partial frame; none mean that the file stops between
  // blocks.
  cutInBlock_ = at_ < bytes.size();
  return {};
}

// On an error `index` still lists the blocks read before it, but its cut fields stay at their
// defaults. `visit` must hold a function.
std::string ScanTape(std::span<const uint8_t> bytes, TapeIndex& index,
                     const std::function<void(const Block&)>& visit) {
  index = TapeIndex{};
  TapeScanner scan([&](const Block& block, const BlockPlace& place) {
    index.blocks.push_back(place);
    visit(block);
  });
  const std::string error = scan.End(bytes);
  index.gameVersion = scan.GameVersion();
  index.finished = scan.Finished();
  index.cutAtByte = scan.CutAtByte();
  index.cutInBlock = scan.CutInBlock();
  return error;
}

// Reports no failure, so `place` must come from a scan of these same bytes. Its `previousYieldNs`
// lets one block be decoded without those before it.
Block DecodeBlockAt(std::span<const uint8_t> bytes, const BlockPlace& place) {
  Reader body(bytes.data() + place.at, place.size);
  int64_t lastYieldNs = place.previousYieldNs;
  Block block;
  DecodeBlock(body, lastYieldNs, block);
  return block;
}

// Blocks read before an error stay in `tape`, so the returned text, not the tape, tells whether
// the file is whole enough to replay.
std::string ReadTape(std::span<const uint8_t> bytes, Tape& tape) {
  tape = Tape{};
  TapeIndex index;
  std::string error = ScanTape(bytes, index, [&](const Block& b) { tape.blocks.push_back(b); });
  tape.gameVersion = index.gameVersion;
  tape.finished = index.finished;
  tape.cutAtByte = index.cutAtByte;
  tape.cutInBlock = index.cutInBlock;
  return error;
}

}  // namespace host::tape
