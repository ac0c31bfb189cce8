// The CRC-32 of the recordings and the page's PNG files: the standard check
// values, whatever the length and wherever a sum is continued.
#include "host/tape/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t Crc(const std::string& s, uint32_t crc = 0) {
  return host::Crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size(), crc);
}

TEST(Crc32, GivesTheStandardCheckValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  };
  const Case cases[] = {{"", 0},
                        {"a", 0xE8B7BE43},
                        {"123456789", 0xCBF43926},
                        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
                        {std::string(1000, '\0'), 0x060B1780}};
  for (const Case& c : cases) EXPECT_EQ(Crc(c.text), c.crc) << c.text.size() << " bytes";
}

TEST(Crc32, ContinuesASumFromAnyByte) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 + 3);
  const uint32_t whole = Crc(text);
  for (size_t cut = 0; cut <= text.size(); ++cut)
    EXPECT_EQ(Crc(text.substr(cut), Crc(text.substr(0, cut))), whole) << cut;
}

}  // namespace
