// The verifier's own check before a replay: a stored recording that ends
// inside a block is refused, saying where its whole blocks end; one that
// ends at a block's end goes on to the replay.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/verify.h"
#include "host/tape/format.h"

namespace {

std::vector<uint8_t> TwoBlocks(size_t& firstEnd) {
  std::vector<uint8_t> bytes = host::tape::EncodeHeader("0.1");
  host::tape::Block block;
  block.yieldNs = {1000, 2000, 3000};
  const std::vector<uint8_t> first = host::tape::EncodeBlock(block, 0);
  bytes.insert(bytes.end(), first.begin(), first.end());
  firstEnd = bytes.size();
  block.yieldNs = {4000, 5000};
  const std::vector<uint8_t> second = host::tape::EncodeBlock(block, 3000);
  bytes.insert(bytes.end(), second.begin(), second.end());
  return bytes;
}

TEST(Verify, RefusesARecordingThatEndsInsideABlockBeforeAnyReplay) {
  size_t firstEnd = 0;
  const std::vector<uint8_t> whole = TwoBlocks(firstEnd);
  board::Verifier verifier;
  verifier.game = "/nonexistent/grimblewheel-verify";
  verifier.data = "/nonexistent";
  struct Case {
    const char* what;
    size_t bytes;
    bool cut;
  };
  const Case cases[] = {
      {"after the size", firstEnd + 1, true},
      {"inside the payload", firstEnd + 3, true},
      {"inside the check sum", whole.size() - 2, true},
      {"at the end of the first block", firstEnd, false},
      {"at the end of the second", whole.size(), false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(c.bytes));
    const board::Outcome outcome = board::Verify(verifier, bytes);
    EXPECT_FALSE(outcome.verified) << c.what;
    const std::string cut =
        "cut off at byte " + std::to_string(firstEnd) + ": the recording ends inside a block";
    EXPECT_EQ(outcome.reason == cut, c.cut) << c.what << ": " << outcome.reason;
  }
}

}  // namespace
