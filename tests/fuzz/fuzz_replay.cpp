// The recording reader: any bytes are read or refused with a reason; what
// it reads encodes back to the same recording; a file taken as cut off by a
// crash could still have been completed; the memory a read takes is bounded
// by the file's size; and a replay of it ends by the rules, whatever the
// game asks. The block checks of the input are made right before it is
// read, so that the mutations reach the block decoder.
#include <atomic>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/host.h"
#include "host/tape/crc32.h"
#include "host/tape/format.h"
#include "host/tape/replayer.h"

// ---- The memory a read holds at its peak ----------------------------------

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIMBLE_COUNT_MEMORY 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define GRIMBLE_COUNT_MEMORY 1
#endif

#ifdef GRIMBLE_COUNT_MEMORY
// The sanitizer's own allocator hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);

namespace {
std::atomic<size_t> liveBytes{0}, peakBytes{0};
void CountMalloc(const volatile void*, size_t size) {
  const size_t now = liveBytes += size;
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
void CountFree(const volatile void* p) { liveBytes -= __sanitizer_get_allocated_size(p); }
const bool hooked = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
}  // namespace
#endif

namespace {

// What reading a file may take beyond a small multiple of its size: one
// block's worth of decoded answers.
constexpr size_t kMemoryConstant = 256u << 10;
constexpr size_t kMemoryPerFileByte = 64;

struct Cursor {
  std::vector<uint8_t>& bytes;
  size_t at;
  // A varint as the format writes it; false when it does not end in 10 bytes.
  bool Varint(uint64_t& v) {
    v = 0;
    for (int i = 0; i < 10 && at < bytes.size(); ++i) {
      const uint8_t b = bytes[at++];
      v |= uint64_t(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
};

void PutCheck(std::vector<uint8_t>& bytes, size_t from, size_t to) {
  const uint32_t crc = host::Crc32(bytes.data() + from, to - from);
  for (int i = 0; i < 4; ++i) bytes[to + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Makes the header's and every whole block's check right.
void MendChecks(std::vector<uint8_t>& bytes) {
  Cursor in{bytes, 10};
  uint64_t n = 0;
  if (bytes.size() < 10 || !in.Varint(n) || n > bytes.size() - in.at) return;
  in.at += n;
  if (bytes.size() - in.at < 4) return;
  PutCheck(bytes, 0, in.at);
  in.at += 4;
  while (in.at < bytes.size()) {
    if (!in.Varint(n) || n > bytes.size() - in.at || bytes.size() - in.at - n < 4) return;
    PutCheck(bytes, in.at, in.at + n);
    in.at += n + 4;
  }
}

// A file cut off by a crash ends inside a block's frame: its size is
// unfinished, or it names more bytes than are left.
bool CouldBeCutOff(std::vector<uint8_t> bytes, size_t at) {
  Cursor in{bytes, at};
  uint64_t size = 0;
  if (!in.Varint(size)) return in.at == bytes.size();
  return size > 0 && bytes.size() - in.at < size + 4;
}

// What a block holds, in short: enough to tell that it reads back the same.
struct Summary {
  size_t yields, keys, retrace, clock, queue, presses, buffer, files;
  uint64_t times;  // a fingerprint of the yields' times
  host::tape::BlockEnd end;
  int32_t status;
  bool operator==(const Summary&) const = default;
};

Summary Summarise(const host::tape::Block& b) {
  std::vector<uint8_t> times;
  for (int64_t t : b.yieldNs)
    for (int i = 0; i < 8; ++i) times.push_back(static_cast<uint8_t>(t >> (8 * i)));
  return {b.yieldNs.size(),
          b.keys.size(),
          b.retrace.size(),
          b.clock.size(),
          b.queue.size(),
          b.presses.size(),
          b.buffer.size(),
          b.files.size(),
          host::tape::Fingerprint(times),
          b.end,
          b.status};
}

void KeepByte(uint8_t) {}

// A stand-in for the game that asks a bit of everything between yields.
void AskAndYield() {
  host::SetKeyInterrupt(KeepByte);
  for (int i = 0; i < 20'000; ++i) {
    host::BufferedKey key{};
    switch (i % 6) {
      case 0:
        host::RetraceActive();
        break;
      case 1:
        host::GetTimeOfDay();
        break;
      case 2:
        host::SpeakerQueueLength();
        break;
      case 3:
        host::KeyPressCount();
        break;
      case 4:
        host::KeyBufferPop(key);
        break;
      default:
        host::ReadSavedFile("HIGHSCOR.dat");
        break;
    }
    host::Yield();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MendChecks(bytes);
  // Read as a replay reads it, each block encoded again on the way.
  std::vector<Summary> read;
  std::vector<uint8_t> again;
  int64_t last = 0;
  host::tape::TapeIndex index;
#ifdef GRIMBLE_COUNT_MEMORY
  const size_t before = liveBytes;
  peakBytes = before;
#endif
  const std::string error = host::tape::ScanTape(bytes, index, [&](const host::tape::Block& block) {
    read.push_back(Summarise(block));
    const std::vector<uint8_t> framed = host::tape::EncodeBlock(block, last);
    again.insert(again.end(), framed.begin(), framed.end());
    if (!block.yieldNs.empty()) last = block.yieldNs.back();
  });
#ifdef GRIMBLE_COUNT_MEMORY
  if (hooked && peakBytes - before > kMemoryPerFileByte * size + kMemoryConstant) __builtin_trap();
#endif
  if (!error.empty()) return 0;
  if (!index.finished && index.cutAtByte < bytes.size() && !CouldBeCutOff(bytes, index.cutAtByte))
    __builtin_trap();
  std::vector<uint8_t> header = host::tape::EncodeHeader(index.gameVersion);
  again.insert(again.begin(), header.begin(), header.end());
  std::vector<Summary> back;
  host::tape::TapeIndex againIndex;
  if (!host::tape::ScanTape(again, againIndex,
                            [&](const host::tape::Block& b) { back.push_back(Summarise(b)); })
           .empty() ||
      back != read || againIndex.finished != index.finished)
    __builtin_trap();
  if (index.blocks.empty()) return 0;

  fuzz::StartMachine();
  host::tape::Replayer replayer(std::move(bytes), std::move(index), "fuzz.gwrec");
  host::tape::replayer = &replayer;
  fuzz::RunGuarded(AskAndYield);
  host::tape::replayer = nullptr;
  return 0;
}
