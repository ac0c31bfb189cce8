// The same indexed PNG as the desktop's, its pixels stored without
// compression (64 kB a shot).
#include "host/web/png_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/machine/dac.h"
#include "host/tape/crc32.h"

namespace host::web {
namespace {

// Both sums are reduced at each byte, so they cannot overflow however long the data is. Empty data
// gives 1.
uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Most significant byte first, as PNG and the zlib checksum need: 320 becomes 00 00 01 40.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the body alone, while the CRC covers type and body; that is why `start` is
// taken after the length is written. `type` must have four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutU32(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutU32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t done = 0;
  // The body runs at least once, so empty input still yields the final block a deflate stream must
  // have.
  do {
    // A stored block's length field has 16 bits: 70,000 bytes become blocks of 65,535 and 4,465.
    const size_t n = std::min<size_t>(65535, raw.size() - done);
    z.push_back(done + n == raw.size() ? 1 : 0);
    // Length and its complement go low byte first, unlike the checksum at the end.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + done, raw.begin() + done + n);
    done += n;
  } while (done < raw.size());
  PutU32(z, Adler32(raw));
  return z;
}

}  // namespace

// Returns an empty string on success, otherwise the system's error text. `page` must hold a full
// screen of one-byte pixels and `dac` 768 bytes, three for each of 256 colours.
std::string WriteScreenPng(const std::string& path, const uint8_t* page, const uint8_t* dac) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutU32(header, kScreenWidth);
  PutU32(header, kScreenHeight);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
  PutChunk(png, "IHDR", header);
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = Expand6(dac[i]);
  PutChunk(png, "PLTE", palette);
  std::vector<uint8_t> rows;
  rows.reserve(kScreenHeight * (kScreenWidth + 1));
  // Each row is one byte longer than the screen is wide, since PNG puts a filter type before the
  // pixels.
  for (int y = 0; y < kScreenHeight; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), page + y * kScreenWidth, page + (y + 1) * kScreenWidth);
  }
  PutChunk(png, "IDAT", Stored(rows));
  PutChunk(png, "IEND", {});
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose is tested first so that the file is closed even after a short write; it can also fail
  // itself when buffered data does not reach the disk.
  if (std::fclose(file) != 0 || !written) return std::strerror(errno);
  return {};
}

}  // namespace host::web
