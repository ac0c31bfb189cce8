// The byte layout of memory-image files and sprite records, shared by the
// game's loaders and the asset tool.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

constexpr uint8_t kImageMarker = 0xFD;
constexpr int kImageHeaderBytes = 7;

struct ImageHeader {
  uint8_t marker;
  uint16_t segment;
  uint16_t offset;
  uint16_t length;
};

// The header of a memory-image file; empty if the file is shorter than 7.
std::optional<ImageHeader> ParseImageHeader(const std::vector<uint8_t>& file);

// A whole memory-image file around the data (data.size() <= 65535).
std::vector<uint8_t> EncodeImageFile(const std::vector<uint8_t>& data, uint16_t segment = 0,
                                     uint16_t offset = 0);

// Appends one sprite record (width*8, height, pixels, padded to even).
void AppendSpriteRecord(std::vector<uint8_t>& sheetBytes, int width, int height,
                        const std::vector<uint8_t>& pixels);

}  // namespace platform
