// The recording reader: any bytes are read or refused with a reason; what
// it reads encodes back to the same recording; and a replay of it ends by
// the rules, whatever the game asks.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/host.h"
#include "host/tape/format.h"
#include "host/tape/replayer.h"

namespace {

using host::tape::Tape;

bool SameTimes(const Tape& a, const Tape& b) {
  if (a.blocks.size() != b.blocks.size() || a.finished != b.finished) return false;
  for (size_t i = 0; i < a.blocks.size(); ++i) {
    const host::tape::Block &x = a.blocks[i], &y = b.blocks[i];
    if (x.yieldNs != y.yieldNs || x.keys.size() != y.keys.size() ||
        x.retrace.size() != y.retrace.size() || x.clock.size() != y.clock.size() ||
        x.buffer.size() != y.buffer.size() || x.files.size() != y.files.size() || x.end != y.end ||
        x.status != y.status)
      return false;
  }
  return true;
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
  const std::vector<uint8_t> bytes(data, data + size);
  Tape tape;
  const std::string error = host::tape::ReadTape(bytes, tape);
  if (!error.empty()) return 0;
  std::vector<uint8_t> again = host::tape::EncodeHeader(tape.gameVersion);
  int64_t last = 0;
  for (const host::tape::Block& block : tape.blocks) {
    const std::vector<uint8_t> framed = host::tape::EncodeBlock(block, last);
    again.insert(again.end(), framed.begin(), framed.end());
    if (!block.yieldNs.empty()) last = block.yieldNs.back();
  }
  Tape back;
  if (!host::tape::ReadTape(again, back).empty() || !SameTimes(tape, back)) __builtin_trap();
  if (tape.blocks.empty()) return 0;

  fuzz::StartMachine();
  host::tape::Replayer replayer(std::move(tape), "fuzz.gwrec");
  host::tape::replayer = &replayer;
  fuzz::RunGuarded(AskAndYield);
  host::tape::replayer = nullptr;
  return 0;
}
