/*
 * Writes one screen page as an 8-bit palette PNG, so the page's bytes go out unchanged as colour
 * numbers and the DAC's values become the palette. The result is an error text, empty on success.
 */
#include "host/desktop/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/machine/dac.h"

namespace host::desktop {

std::string WriteScreenPng(const std::string& path, const uint8_t* page, const uint8_t* dac) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports later errors by jumping back to this setjmp, so the cleanup below serves them
  // too. The null tests come first because png_jmpbuf needs a valid png.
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
  // Closing flushes the last buffered bytes, so a full disk may show up only here.
  if (std::fclose(file) != 0) return std::strerror(errno);
  return {};
}

}  // namespace host::desktop
