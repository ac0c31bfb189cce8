// SHA-256 (FIPS 180-4), small and dependency-free: the digest of a game's
// play in --games lines, which a program outside must not be able to
// forge into another game's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // The digest of everything added; the object is left as it was, so that
  // a copy taken along the way finishes a prefix.
  std::array<uint8_t, 32> Finish() const;
  std::string Hex() const;

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace host
