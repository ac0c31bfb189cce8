/*
 * Checks a submitted name and recording, and makes hexadecimal identifiers from a SHA-256 digest
 * or random bytes. Both checks return an empty string on success and a reason on refusal. The
 * functions share no state; the one lasting object is a random device kept per thread.
 */
#include "board/intake.h"

#include <openssl/evp.h>

#include <random>

#include "host/tape/file_names.h"
#include "host/tape/format.h"

namespace board {

namespace {
constexpr size_t kMaxNameLength = 10;

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0x2f becomes "2f", so each byte gives exactly two digits.
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}
}  // namespace

std::string CheckName(std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  // An all-blank name is handled apart because substr from npos would throw. For "  AB ", first is
  // 2 and the last non-blank is 3, so 3 - 2 + 1 = 2 characters remain.
  name =
      first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxNameLength) return "the name is longer than 10 characters";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ',') return "the name holds a comma";
    if (c == '"') return "the name holds a quotation mark";
    if (u < 32 || u > 127) return "the name holds a character the name entry cannot type";
  }
  return {};
}

std::string CheckRecording(std::span<const uint8_t> bytes, std::string_view gameVersion) {
  host::tape::TapeScanner scan([](const host::tape::Block&, const host::tape::BlockPlace&) {});
  // The scan has to run before the version, block count and cut position are asked for.
  if (std::string error = scan.End(bytes); !error.empty()) return error;
  if (scan.GameVersion() != gameVersion)
    return "recorded by Grimblewheel " + host::tape::Shown(scan.GameVersion()) + "; this is " +
           std::string(gameVersion);
  if (scan.Blocks() == 0) return "cut off before anything was recorded";
  // A recording taken as it stood (the page's, sent after a game over)
  // ends on a whole block and replays up to there; one that ends inside a
  // block was cut short by something else.
  if (scan.CutInBlock())
    return "cut off at byte " + std::to_string(scan.CutAtByte()) +
           ": the recording ends inside a block; only whole blocks can be replayed";
  return {};
}

std::string Digest(std::span<const uint8_t> bytes) {
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr);
  return Hex(out, size);
}

std::string NewId() {
  static thread_local std::random_device device;
  uint8_t bytes[8];
  for (size_t i = 0; i < sizeof bytes; i += 4) {
    // Each draw supplies 32 bits, split into four bytes from the lowest up; two draws fill the
    // eight.
    const uint32_t r = device();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  return Hex(bytes, sizeof bytes);
}

}  // namespace board
