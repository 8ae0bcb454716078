#pragma once

#include <cstddef>
#include <cstdint>

namespace tatitati {

// CRC-32 with the zlib polynomial (reflected 0xEDB88320, initial and final value 0xFFFFFFFF).
uint32_t Crc32(const uint8_t* data, std::size_t size);

}  // namespace tatitati
