/*
 * Reads the seven-byte header of a memory image and writes whole images and sprite records,
 * through two helpers that keep each word low byte first; the order of the pushes is the byte
 * layout.
 */
#include "platform/image_format.h"

namespace platform {
namespace {

// Unchecked: at + 1 must lie inside the vector, which the size test in ParseImageHeader ensures.
uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void PushWord(std::vector<uint8_t>& bytes, uint16_t word) {
  bytes.push_back(static_cast<uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<uint8_t>(word >> 8));
}

}  // namespace

// The marker is handed back as read, so a result means only that seven bytes were there.
std::optional<ImageHeader> ParseImageHeader(const std::vector<uint8_t>& file) {
  if (file.size() < static_cast<size_t>(kImageHeaderBytes)) return std::nullopt;
  return ImageHeader{file[0], WordAt(file, 1), WordAt(file, 3), WordAt(file, 5)};
}

std::vector<uint8_t> EncodeImageFile(const std::vector<uint8_t>& data, uint16_t segment,
                                     uint16_t offset) {
  std::vector<uint8_t> file;
  file.reserve(kImageHeaderBytes + data.size());
  file.push_back(kImageMarker);
  PushWord(file, segment);
  PushWord(file, offset);
  PushWord(file, static_cast<uint16_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

void AppendSpriteRecord(std::vector<uint8_t>& sheetBytes, int width, int height,
                        const std::vector<uint8_t>& pixels) {
  // The width is stored times eight: 20 pixels become 160, which OpenRecord shifts right by three.
  PushWord(sheetBytes, static_cast<uint16_t>(static_cast<int16_t>(width * 8)));
  PushWord(sheetBytes, static_cast<uint16_t>(static_cast<int16_t>(height)));
  sheetBytes.insert(sheetBytes.end(), pixels.begin(), pixels.end());
  // Records start on word boundaries: the sheet is an array of words.
  if (pixels.size() % 2 != 0) sheetBytes.push_back(0);
}

}  // namespace platform
