// A recording that is legal and costly to expand: blocks of 17 bytes that
// each claim 4,096 yields, a millisecond apart (coded by kind in two
// bytes), as many as fit in `size` bytes. A `variant` above 0 moves the
// first yield by that many nanoseconds, so that each variant is another
// file. Whole blocks and no end: taken during the session.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/tape/format.h"

namespace board_test {

inline std::vector<uint8_t> FloodOfYields(std::string_view gameVersion, size_t size,
                                          int64_t variant = 0) {
  std::vector<uint8_t> bytes = host::tape::EncodeHeader(gameVersion);
  host::tape::Block block;
  int64_t t = variant;
  for (int i = 0; i < 4096; ++i) block.yieldNs.push_back(t += 1'000'000);
  const std::vector<uint8_t> first = host::tape::EncodeBlock(block, 0);
  // Every later block is the same yields on from the one before: the same bytes.
  for (int64_t& y : block.yieldNs) y += t - variant;
  const std::vector<uint8_t> next = host::tape::EncodeBlock(block, t);
  for (const std::vector<uint8_t>* framed = &first; bytes.size() + framed->size() <= size;
       framed = &next)
    bytes.insert(bytes.end(), framed->begin(), framed->end());
  return bytes;
}

}  // namespace board_test
