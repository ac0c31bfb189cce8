// CRC-32 (the polynomial of PNG, zip and Ethernet), for the checks of the
// files the host writes. Pass the last result as `crc` to continue a sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace host
