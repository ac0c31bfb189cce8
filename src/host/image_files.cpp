/*
 * Writes a screen page as a palette PNG and sound samples as a mono 16-bit WAV. Each function
 * opens, fills and closes its own file, and returns an error text, or an empty string on success.
 */
#include "host/image_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace host {

std::string WriteScreenPng(const std::string& path, const uint8_t* page, const uint8_t* dac) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so a failure in a later png call also
  // ends in this branch, which frees both structs and closes the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return "cannot write PNG";
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].red = Expand6(dac[i * 3]);
    colours[i].green = Expand6(dac[i * 3 + 1]);
    colours[i].blue = Expand6(dac[i * 3 + 2]);
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(page + y * kScreenWidth));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still holds, so a full disk may show itself only now.
  if (std::fclose(file) != 0) return std::strerror(errno);
  return {};
}

std::string WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  // Shifting puts the low byte first, as WAV wants, whatever the byte order of the machine.
  auto u32 = [file](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, file);
  };
  auto u16 = [file](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, file);
  };
  std::fwrite("RIFF", 1, 4, file);
  // Counts what follows this field: 36 bytes of headers and the samples, so 100 samples give 236.
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  // Bytes per second: at two bytes a sample, 44100 gives 88200.
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, file);
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  if (std::fclose(file) != 0) return std::strerror(errno);
  return {};
}

}  // namespace host
