// Reading and writing the PNG files the tool exchanges with image editors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row

  RgbImage(int w, int h, uint8_t r, uint8_t g, uint8_t b);
  void Set(int x, int y, const uint8_t* colour);
  void Fill(int x, int y, int w, int h, const uint8_t* colour);
};

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // palette indices, row by row
};

void WriteRgbPng(const std::string& path, const RgbImage& image);
// 4 bytes a pixel, row by row: red, green, blue, opacity.
void WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// A palette PNG whose indices are the pixels: what an image editor needs to
// change a sprite and hand it back to ReadIndexedPng unchanged. colours
// holds 256 entries of 8-bit red, green, blue.
void WriteIndexedPng(const std::string& path, const IndexedImage& image,
                     const std::vector<uint8_t>& colours);

// Only palette PNGs (bit depth 1..8) are accepted: their indices are the art.
IndexedImage ReadIndexedPng(const std::string& path);

}  // namespace assets
