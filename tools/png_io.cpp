/*
 * Moves pixels between memory and PNG files through libpng. The writers fill in a png_image and
 * leave the rest to its simplified interface. The reader uses the low-level interface, which
 * delivers palette indices as stored, and turns libpng's jump-based errors into a Fail with the
 * file's name.
 */
#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "asset_error.h"

namespace assets {
namespace {

// unique_ptr calls its deleter only for a pointer that is not null, so a failed fopen never
// reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return. This one saves the message in the string
// registered by ReadIndexedPng, then jumps back to the setjmp there.
void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// Keeps libpng from printing its warnings to stderr, as it does by default.
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

RgbImage::RgbImage(int w, int h, uint8_t r, uint8_t g, uint8_t b)
    : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
}

// Pixels outside the image are dropped, so callers may draw across its edges; unchecked, an x past
// the right edge would land in the next row.
void RgbImage::Set(int x, int y, const uint8_t* colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
}

void RgbImage::Fill(int x, int y, int w, int h, const uint8_t* colour) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) Set(x + i, y + j, colour);
}

void WriteRgbPng(const std::string& path, const RgbImage& image) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_RGB;
  // The first 0 asks for no conversion to 8 bits, the second says that rows follow each other
  // without padding.
  if (!png_image_write_to_file(&out, path.c_str(), 0, image.rgb.data(), 0, nullptr))
    Fail(path, 0, std::string("cannot write the PNG: ") + out.message);
}

void WriteRgbaPng(const std::string& path, int width, int height,
                  const std::vector<uint8_t>& rgba) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(width);
  out.height = static_cast<png_uint_32>(height);
  out.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&out, path.c_str(), 0, rgba.data(), 0, nullptr))
    Fail(path, 0, std::string("cannot write the PNG: ") + out.message);
}

void WriteIndexedPng(const std::string& path, const IndexedImage& image,
                     const std::vector<uint8_t>& colours) {
  // libpng reads 256 entries of 3 bytes from this array, so a shorter one would be read past its
  // end.
  if (colours.size() != 256 * 3) Fail(path, 0, "an indexed PNG needs 256 colours");
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_RGB_COLORMAP;
  // All 256 entries, duplicates included, so every index keeps its number.
  out.colormap_entries = 256;
  if (!png_image_write_to_file(&out, path.c_str(), 0, image.pixels.data(), 0, colours.data()))
    Fail(path, 0, std::string("cannot write the PNG: ") + out.message);
}

IndexedImage ReadIndexedPng(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail(path, 0, "cannot open");
  std::string error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failures, because info is also null when png could not be created.
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    Fail(path, 0, "out of memory");
  }
  IndexedImage image;
  // Only plain data lives between setjmp and the end of the reading.
  std::vector<png_bytep> rows;
  volatile bool notIndexed = false;  // set between setjmp and its end
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file.get());
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
      // Only noted here and reported after the structures are released; failing on the spot would
      // leave them allocated.
      notIndexed = true;
    } else {
      // Spreads indices of 1, 2 or 4 bits to one byte each, which the row pointers below rely on.
      // The update call has to follow it and come before the rows are read.
      png_set_packing(png);
      png_read_update_info(png, info);
      image.width = static_cast<int>(png_get_image_width(png, info));
      image.height = static_cast<int>(png_get_image_height(png, info));
      image.pixels.resize(static_cast<size_t>(image.width) * image.height);
      rows.resize(static_cast<size_t>(image.height));
      // The pointers lead straight into image.pixels, so that vector must have its final size
      // before this loop.
      for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = &image.pixels[static_cast<size_t>(y) * image.width];
      png_read_image(png, rows.data());
      // Reads on to the end of the file, so an error in the chunks after the pixels also rejects
      // it.
      png_read_end(png, nullptr);
    }
  } else {
    png_destroy_read_struct(&png, &info, nullptr);
    Fail(path, 0, "not a readable PNG: " + error);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (notIndexed) Fail(path, 0, "not an indexed (palette) PNG");
  return image;
}

}  // namespace assets
