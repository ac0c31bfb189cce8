// A PNG read back as red, green, blue per pixel, for tests that compare
// shots.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test_png {

struct Pixels {
  bool ok = false;
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline Pixels ReadRgb(const std::filesystem::path& path) {
  Pixels p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  p.ok = png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
  p.width = image.width;
  p.height = image.height;
  png_image_free(&image);
  return p;
}

}  // namespace test_png
