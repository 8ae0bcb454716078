#pragma once

#include <cstddef>
#include <cstdint>

namespace tatitati {

// CRC-32 with the zlib polynomial (reflected 0xEDB88320, initial and final value 0xFFFFFFFF).
// Natively it is ISA-L's (crc32_gzip_refl, folded by the widest carry-less multiplication the
// processor has), else libdeflate's where ISA-L is missing; the browser build computes it with
// Crc32Portable. All give the same values.
uint32_t Crc32(const uint8_t* data, std::size_t size);

// The same CRC-32 by table look-ups (slicing by eight), on every build: the browser's, and the
// reference the native one is checked against.
uint32_t Crc32Portable(const uint8_t* data, std::size_t size);

}  // namespace tatitati
