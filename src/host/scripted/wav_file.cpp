// The speaker's recording as a WAV file (declared with the screenshots).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/scripted/image_files.h"

namespace host {

std::string WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  // Shifting the bytes out gives the little-endian order WAV needs, whatever the order of the
  // machine.
  auto u32 = [file](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, file);
  };
  auto u16 = [file](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, file);
  };
  std::fwrite("RIFF", 1, 4, file);
  // Counts what follows this field: 4 bytes of WAVE, 24 of the format chunk, 8 of the data header,
  // then the samples. 100 samples give 236.
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, file);
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  // Buffered bytes may only reach the disk here, so a full disk can show up at the close.
  if (std::fclose(file) != 0) return std::strerror(errno);
  return {};
}

}  // namespace host
